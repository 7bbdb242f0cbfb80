// The sample collection's pane. A pack loads through the session's own "SamplePackId"; the
// collection's commands (family 0x1d) make, rename and delete packs, and load sessions. The
// program asks before it deletes anything.

var collectionViewTabs = { packs: 'collection-tab-packs', files: 'collection-tab-files' };

function showCollectionView(view) {
  switchCase('collectionView', view);
  for (var key in collectionViewTabs) {
    if (key === view)
      addClass(collectionViewTabs[key], 'collectionTabOn');
    else
      removeClass(collectionViewTabs[key], 'collectionTabOn');
  }
}

function loadedPackId() {
  return getIntegerControlState('@ctl[0x1][0x1][][0x3]');
}

// Row ids come as text from the list's template.
function loadPack(id) {
  dispatchIntegerControl('@ctl[0x1][0x1][][0x3]', parseInt(id, 10));
}

function loadSession(id) {
  dispatchIntegerControl('@ctl[0x1d][0x1][][0x11]', parseInt(id, 10));
}

function renameLoadedPack() {
  var id = loadedPackId();
  if (!(id > 0))
    return;
  askDialog('Rename the pack', 'The pack\'s new name:', ['Rename', 'Cancel'], function (n, name) {
    if (n === 1 && name && name.trim().length > 0)
      dispatchStringControl('@ctl[0x1d][0x1][][0xf]', JSON.stringify({ id: id, name: name.trim() }));
  }, getStringControlState('@ctl[0x1][0x1][][0x4]'));
}

function newPackFromSession() {
  askDialog('A new pack', 'The session as it is now becomes a new pack, loaded at once. Its name:', ['Make it', 'Cancel'],
            function (n, name) {
              if (n === 1 && name && name.trim().length > 0)
                dispatchStringControl('@ctl[0x1d][0x1][][0x10]', name.trim());
            }, getStringControlState('@ctl[0x1][0x1][][0x4]') + ' 2');
}

function deleteLoadedPack() {
  var id = loadedPackId();
  if (id > 0)
    dispatchIntegerControl('@ctl[0x1d][0x1][][0x6]', id);
}
