// The dialog layer and the notices.
//
// Questions are asked one at a time, in the order they come: the program's own
// (programQuestion, answered back with answerProgramQuestion) and the skin's (askDialog).
// A dialog's buttons are numbered from 1; Escape chooses the last, which is the one that
// changes nothing. The scrim under the dialog keeps clicks from the page meanwhile.
//
// Notices (notify) stack from the bottom right, the newest at the bottom; a fifth pushes
// out the oldest. Information goes by itself after a while, errors and warnings stay until
// closed.

var noticeSlotCount = 4;
var noticeInfoShownMs = 8000;
var noticeKindClasses = { error: 'noticeError', warning: 'noticeWarning', info: 'noticeInfo' };
var recordProblemAddress = '@ctl[0x1e][0x1][][0x5]';

var shownNotices = [];
var lastNoticeSerial = 0;

function setText(id, text) {
  var component = getComponent(id);
  if (component)
    component.text = text;
}

function setShown(id, shown) {
  var component = getComponent(id);
  if (component)
    component.visible = shown;
}

function showNotices() {
  for (var slot = 1; slot <= noticeSlotCount; ++slot) {
    var id = 'notice-' + slot;
    var notice = shownNotices[shownNotices.length - slot];
    if (!notice) {
      setShown(id, false);
      continue;
    }
    for (var kind in noticeKindClasses)
      removeClass(id + '-bar', noticeKindClasses[kind]);
    addClass(id + '-bar', noticeKindClasses[notice.kind] || noticeKindClasses.error);
    setText(id + '-title', notice.title);
    setText(id + '-text', notice.text);
    setShown(id, true);
  }
}

// kind "error", "warning" or "info".
function notify(kind, title, text) {
  var notice = { kind: String(kind), title: String(title), text: String(text), serial: ++lastNoticeSerial };
  shownNotices.push(notice);
  if (shownNotices.length > noticeSlotCount)
    shownNotices.shift();
  showNotices();
  if (notice.kind === 'info')
    setTimeout('expireNotice(' + notice.serial + ')', noticeInfoShownMs);
}

function expireNotice(serial) {
  for (var i = 0; i < shownNotices.length; ++i) {
    if (shownNotices[i].serial === serial) {
      shownNotices.splice(i, 1);
      showNotices();
      return;
    }
  }
}

// slot 1 is the newest notice.
function closeNotice(slot) {
  var index = shownNotices.length - slot;
  if (index >= 0 && index < shownNotices.length) {
    shownNotices.splice(index, 1);
    showNotices();
  }
}

//==============================================================================
var waitingDialogs = [];
var escapeKeyHeard = false;

function showDialog(dialog) {
  setText('dialog-title', dialog.title);
  setText('dialog-text', dialog.text);
  var withEdit = dialog.editText !== undefined && dialog.editText !== null;
  setText('dialog-edit', withEdit ? String(dialog.editText) : '');
  setShown('dialog-edit', withEdit);
  for (var n = 1; n <= 3; ++n) {
    var label = dialog.buttons[n - 1];
    setText('dialog-button-' + n, label || '');
    setShown('dialog-button-' + n, !!label);
  }
  setShown('dialogLayer', true);
  if (withEdit)
    invokeMethod('dialog-edit', 'click', '');
  if (!escapeKeyHeard) {
    registerKeyPressHandler('escape', 'dismissDialog');
    escapeKeyHeard = true;
  }
}

function queueDialog(dialog) {
  waitingDialogs.push(dialog);
  if (waitingDialogs.length === 1)
    showDialog(dialog);
}

// The answer of the dialog on screen: button n from 1.
function dialogAnswer(n) {
  var dialog = waitingDialogs.shift();
  if (!dialog)
    return;
  var edited = getComponent('dialog-edit') ? getComponent('dialog-edit').text : '';
  if (waitingDialogs.length)
    showDialog(waitingDialogs[0]);
  else
    setShown('dialogLayer', false);
  dialog.answer(n, edited);
}

function dismissDialog() {
  if (waitingDialogs.length)
    dialogAnswer(waitingDialogs[0].buttons.length);
}

// The program asks: buttons left empty are not shown.
function programQuestion(token, title, text, b1, b2, b3) {
  var buttons = [];
  var given = [b1, b2, b3];
  for (var i = 0; i < given.length; ++i)
    if (given[i])
      buttons.push(String(given[i]));
  queueDialog({ title: String(title), text: String(text), buttons: buttons, editText: undefined,
                answer: function (n) { answerProgramQuestion(token, n); } });
}

// The skin asks: onAnswer(n, text) gets the button from 1 and, with an editText given
// (a text field shown with it), the text typed.
function askDialog(title, text, buttons, onAnswer, editText) {
  queueDialog({ title: String(title), text: String(text), buttons: buttons.slice(0, 3), editText: editText,
                answer: onAnswer || function () {} });
}

//==============================================================================
// The recorder's problem (blocks that could not be queued) is the program's notice.
function onRecordProblem(address, problem) {
  if (problem)
    postNotice('error', 'Recording', String(problem));
}

function listenForRecordProblems() {
  registerCommandHandler(recordProblemAddress, 'onRecordProblem');
}
