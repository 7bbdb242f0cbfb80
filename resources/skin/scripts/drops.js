// Files dropped on the grid's pads: the program takes the first file, or answers why not,
// which the performer is shown as a notice (the pad stays as it was).

function droppedFileName(path) {
  return String(path).replace(/^.*[\/\\]/, '');
}

// column and row from 1; json is the drop's list of paths.
function dropFilesOnPad(column, row, json) {
  var paths = JSON.parse(json);
  if (!paths || !paths.length)
    return;
  var why = loadFileOnPad(column, row, paths[0]);
  if (why)
    postNotice('error', 'Cannot load ' + droppedFileName(paths[0]), why);
}

// Rows dragged from the page's own lists: "<table>|<id>, <id>..." from the collection, or
// "filesystem|[paths]" from the files list. Only a track or a pad of the collection, or a
// file, loads on a pad; anything else (a pack, a session, a pad of the grid) is no drop for
// it. The description is only read, never run: an id must be digits, the paths a list of
// texts.
var padDropTables = { samplePads: true, sampleTracks: true };

function padDropOf(description) {
  var text = String(description);
  var bar = text.indexOf('|');
  if (bar <= 0)
    return null;
  var source = text.substring(0, bar);
  var rest = text.substring(bar + 1);
  if (source === 'filesystem') {
    var paths;
    try {
      paths = JSON.parse(rest);
    } catch (e) {
      return null;
    }
    if (!Array.isArray(paths) || !paths.length || typeof paths[0] !== 'string' || !paths[0])
      return null;
    return { path: paths[0] };
  }
  if (!padDropTables.hasOwnProperty(source))
    return null;
  var first = rest.split(',')[0].trim();
  if (!/^[0-9]{1,18}$/.test(first))
    return null;
  return { mediaId: source + '|' + first };
}

function isPadDrop(description) {
  return padDropOf(description) !== null;
}

// The pad's "MediaId" control: family 5 + column, the row its instance.
function padMediaIdAddress(column, row) {
  return '@ctl[0x' + (5 + column).toString(16) + '][0x' + row.toString(16) + '][][0x2]';
}

// column and row from 1.
function dropOnPad(column, row, description) {
  var drop = padDropOf(description);
  if (!drop)
    return;
  if (drop.mediaId) {
    dispatchStringControl(padMediaIdAddress(column, row), drop.mediaId);
    return;
  }
  var why = loadFileOnPad(column, row, drop.path);
  if (why)
    postNotice('error', 'Cannot load ' + droppedFileName(drop.path), why);
}
