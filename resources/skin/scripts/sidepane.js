// The side area's tabs: each shows one case of the "sidePane" switch and is lit while its
// pane shows. A new pane adds its case to the switch and its tab here.

var sidePaneTabs = { padEdit: 'sideTab-pad', effects: 'sideTab-fx', shows: 'sideTab-shows', collection: 'sideTab-packs',
                     recordings: 'sideTab-rec' };

function showSidePane(pane) {
  switchCase('sidePane', pane);
  for (var key in sidePaneTabs) {
    if (key === pane)
      addClass(sidePaneTabs[key], 'sideTabOn');
    else
      removeClass(sidePaneTabs[key], 'sideTabOn');
  }
}
