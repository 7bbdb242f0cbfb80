// The recordings pane: the recording clicked in the list is the one the buttons act on.
// Playing goes through the collection (family 0x1d), which loads the file into the preview
// pad and starts it once; stop is the preview pad's own play control.

var chosenRecording = { id: 0, name: '' };

function selectRecording(id, name) {
  chosenRecording = { id: parseInt(id, 10), name: String(name) };
  var label = getComponent('recordings-selected');
  if (label)
    label.text = chosenRecording.name;
}

function playRecording(id, name) {
  selectRecording(id, name);
  playSelectedRecording();
}

function playSelectedRecording() {
  if (chosenRecording.id > 0)
    dispatchIntegerControl('@ctl[0x1d][0x1][][0x12]', chosenRecording.id);
}

function stopRecordingPreview() {
  dispatchLogicControl('@ctl[0x21][0x1][][0x7d]', false);
}

function revealSelectedRecording() {
  if (chosenRecording.id > 0)
    dispatchIntegerControl('@ctl[0x1d][0x1][][0x13]', chosenRecording.id);
}

// The collection opens the recording's "Record" dialog from its id as text.
function showSelectedRecordingDetails() {
  if (chosenRecording.id > 0)
    dispatchStringControl('@ctl[0x1d][0x1][][0x3]', String(chosenRecording.id));
}

// The program asks first; the list loses the row once it is gone.
function deleteSelectedRecording() {
  if (chosenRecording.id > 0)
    dispatchIntegerControl('@ctl[0x1d][0x1][][0xc]', chosenRecording.id);
}
