// The column strips' own behaviour: the fader's level in dB and the EQ band kills.

// ColumnVolume is a linear gain on the column's signal, so its level is 20·log10(v) dB.
function columnLevelText(volume) {
  var v = parseFloat(volume);
  if (!(v > 0))
    return '-inf dB';
  return (20 * Math.log10(v)).toFixed(1) + ' dB';
}

function columnVolumeAddress(column) {
  return '@ctl[0x2][0x' + column.toString(16) + '][][0x1]';
}

function showColumnLevel(column, volume) {
  var label = getComponent('strip-' + column + '-db');
  if (label)
    label.text = columnLevelText(volume);
}

// Called with the address text and the new Normal value of a column's volume.
function onColumnVolume(address, volume) {
  var match = /@ctl\[0x2\]\[0x([0-9a-f]+)\]/i.exec(address);
  if (match)
    showColumnLevel(parseInt(match[1], 16), volume);
}

function readAllColumnLevels() {
  for (var column = 1; column <= 10; ++column)
    showColumnLevel(column, getNormalControlState(columnVolumeAddress(column)));
}

// The page loads before the session's controls are all addressable, and a handler that
// waited for its control is not always told the value it has: the levels are read again
// once the start is over.
function showAllColumnLevels() {
  for (var column = 1; column <= 10; ++column)
    registerCommandHandler(columnVolumeAddress(column), 'onColumnVolume');
  readAllColumnLevels();
  setTimeout('readAllColumnLevels()', 500);
}

// The engine has no kill switch for a band: a kill stores the knob's value and sends 0,
// a second press sends the stored value back (unless the knob was moved meanwhile).
// In the EQ mode the columns run (the classic shelving one) a band at 0 sits on its floor
// of -40 dB: the band is pulled far down, not removed; the isolator modes remove it.
var keptBandValues = {};

function toggleBandKill(buttonId, address) {
  if (keptBandValues[address] === undefined) {
    keptBandValues[address] = getNormalControlState(address);
    dispatchNormalControl(address, 0);
    addClass(buttonId, 'stripKillOn');
    return;
  }
  var kept = keptBandValues[address];
  delete keptBandValues[address];
  removeClass(buttonId, 'stripKillOn');
  if (getNormalControlState(address) === 0)
    dispatchNormalControl(address, kept);
}
