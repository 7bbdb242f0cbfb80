// A column's colour on the page: its strip's header and its pads take the colour class its
// "ColorId" (an index of the sixteen columnColour classes) names, and follow a change.

var columnColourCount = 16;
var columnColourClasses = (function () {
  var names = [];
  for (var i = 0; i < columnColourCount; ++i)
    names.push('columnColour' + i);
  return names.join(' ');
})();
var shownColumnColours = {};
// Columns whose colour a state told: what a read finds then is no newer.
var toldColumnColours = {};

function columnColorIdAddress(column) {
  return '@ctl[0x2][0x' + column.toString(16) + '][][0xb]';
}

function showColumnColour(column, colorId) {
  var id = (colorId >= 0 && colorId < columnColourCount) ? colorId : 0;
  if (shownColumnColours[column] === id)
    return;
  shownColumnColours[column] = id;
  var colour = 'columnColour' + id;
  modifyClasses('strip-' + column + '-header', columnColourClasses, colour);
  // The pad's overlay lists its own class after the colour, so it stays clear while unlit.
  for (var row = 1; row <= 10; ++row)
    modifyClasses('pad-' + column + '-' + row + '-loaded', columnColourClasses + ' gridPadLoaded', colour + ' gridPadLoaded');
}

// Called with the address text and the column's new ColorId.
function onColumnColorId(address, colorId) {
  var match = /@ctl\[0x2\]\[0x([0-9a-f]+)\]/i.exec(address);
  if (!match)
    return;
  var column = parseInt(match[1], 16);
  toldColumnColours[column] = true;
  showColumnColour(column, colorId);
}

function readAllColumnColours() {
  for (var column = 1; column <= 10; ++column)
    if (!toldColumnColours[column])
      showColumnColour(column, getIntegerControlState(columnColorIdAddress(column)));
}

// The modules start with the columns' default colours; what the session holds is read at
// once and again when the start is over, as the strips' levels are.
function followColumnColours() {
  for (var column = 1; column <= 10; ++column)
    registerCommandHandler(columnColorIdAddress(column), 'onColumnColorId');
  readAllColumnColours();
  setTimeout('readAllColumnColours()', 500);
}
