// The master strip's level in dB, as the column strips show theirs (columnLevelText,
// strips.js): the master volume is a linear gain on the session's output too.

var masterVolumeAddress = '@ctl[0x1][0x1][][0xd]';

function showMasterLevelOf(volume) {
  var label = getComponent('master-volumeDb');
  if (label)
    label.text = columnLevelText(volume);
}

function onMasterVolume(address, volume) {
  showMasterLevelOf(volume);
}

function readMasterLevel() {
  showMasterLevelOf(getNormalControlState(masterVolumeAddress));
}

// Read again once the start is over, as the strips do: a handler registered before its
// control exists is not always told the value it has.
function showMasterLevel() {
  registerCommandHandler(masterVolumeAddress, 'onMasterVolume');
  readMasterLevel();
  setTimeout('readMasterLevel()', 500);
}
