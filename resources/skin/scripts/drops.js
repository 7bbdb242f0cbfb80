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
