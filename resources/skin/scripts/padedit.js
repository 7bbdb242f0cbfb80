// The focused pad's editor: its launch quantisation choice.

var focusedPadQuantizeAddress = '@ctl[0x5][0x1][][0x36]';
var focusedPadQuantizeTextAddress = '@ctl[0x5][0x1][][0x37]';

// The choices in the order of the combo's options (option i + 1): the pack's own (-1),
// none (0), then the grid lengths in beats the pad's quantisation takes.
var padQuantizeBeats = [-1, 0, 0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8, 16, 32, 64];

// The pad names its quantisation as text too: "GLOBAL" for the pack's, "-" for none,
// else the beats ("1/16" .. "64").
var padQuantizeTexts = ['GLOBAL', '-', '1/16', '1/8', '1/4', '1/2', '1', '2', '4', '8', '16', '32', '64'];

function setFocusedPadQuantize(beats) {
  dispatchRealControl(focusedPadQuantizeAddress, beats);
}

function showFocusedPadQuantizeChoice(index) {
  var combo = getComponent('padEdit-quantize');
  if (combo && index >= 0)
    combo.value = index;
}

// Called with the address text and the pad's quantisation in beats, as quoted text.
function onFocusedPadQuantize(address, beats) {
  var value = parseFloat(beats);
  if (value < 0)
    value = -1;
  var index = -1;
  for (var i = 0; i < padQuantizeBeats.length; ++i)
    if (Math.abs(padQuantizeBeats[i] - value) < 0.001)
      index = i;
  showFocusedPadQuantizeChoice(index);
}

// Scripts cannot read a Real state: the start reads the pad's text of it instead.
function readFocusedPadQuantize() {
  showFocusedPadQuantizeChoice(padQuantizeTexts.indexOf(getStringControlState(focusedPadQuantizeTextAddress)));
}

function followFocusedPadQuantize() {
  registerCommandHandler(focusedPadQuantizeAddress, 'onFocusedPadQuantize');
  readFocusedPadQuantize();
  setTimeout('readFocusedPadQuantize()', 500);
}
