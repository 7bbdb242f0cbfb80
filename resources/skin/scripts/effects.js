// The focused effect's pane: its title names the slot in focus, and the focus follows the
// column of the focused pad (a pad pressed or chosen with the keys). The master keeps the
// focus, once chosen by its button, until the next pad is focused.

var fxFocusAddress = '@ctl[0x20][0x1][][0xe]';
var focusedPadColumnAddress = '@ctl[0x5][0x1][][0x7f]';
var columnCount = 10;

function fxSlotName(slot) {
  return slot >= 1 && slot <= columnCount ? 'Column ' + slot : 'Master';
}

function showFxTitleOf(slot) {
  var title = getComponent('fx-title');
  if (title)
    title.text = fxSlotName(parseInt(slot));
}

function onFxFocus(address, slot) {
  showFxTitleOf(slot);
}

function showFxTitle() {
  registerCommandHandler(fxFocusAddress, 'onFxFocus');
  showFxTitleOf(getIntegerControlState(fxFocusAddress));
  setTimeout('showFxTitleOf(getIntegerControlState(fxFocusAddress))', 500);
}

// Called with the focused pad's column, 1-based.
function onFocusedPadColumn(address, column) {
  var c = parseInt(column);
  if (c >= 1 && c <= columnCount && getIntegerControlState(fxFocusAddress) !== c)
    dispatchIntegerControl(fxFocusAddress, c);
}

function followFocusedColumn() {
  registerCommandHandler(focusedPadColumnAddress, 'onFocusedPadColumn');
}
