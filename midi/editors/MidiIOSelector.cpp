/*
 * Lets the user pick a MIDI input by name and publishes the choice on two string pins. `refresh`
 * rebuilds the list from the device provider and restores the selection by name. User choices
 * arrive through the combo box and button callbacks, which pass the text to `publish`. A selection
 * whose device has disappeared takes the same path and publishes an empty name.
 */
#include "midi/editors/MidiIOSelector.h"

#include "midi/devices/MidiDeviceProvider.h"
#include "midi/devices/MidiInputs.h"

#include <algorithm>

namespace midi
{
MidiIOSelector::MidiIOSelector()
    : control::IOSelector (refreshIntervalMs),
      midiIn (new mapping::StringPin (chip.get())),
      midiOut (new mapping::StringPin (chip.get()))
{
    chip->addOutputPin ("midiIn", midiIn);
    chip->addOutputPin ("midiOut", midiOut);

    comboBox.addListener (this);
    addAndMakeVisible (comboBox);
    midiOutButton.setClickingTogglesState (true);
    midiOutButton.addListener (this);
    addAndMakeVisible (midiOutButton);

    layout.addStretchingComponent (&comboBox);
    layout.addComponent (&midiOutButton, buttonWidth);

    refresh();
}

MidiIOSelector::~MidiIOSelector()
{
    // Stopped first, so that no refresh can touch the parts being taken down.
    stopTimer();
    comboBox.removeListener (this);
    midiOutButton.removeListener (this);
    layout.clear();
}

void MidiIOSelector::getSelection (juce::String& input, juce::String& output)
{
    input = comboBox.getText();
    output = midiOutButton.getToggleState() ? midiOut->getValue() : juce::String();
}

void MidiIOSelector::setInput (const juce::String& name)
{
    // The notification is asynchronous, so `comboBoxChanged` runs after `setOutput` has set the
    // switch and then publishes both pins.
    comboBox.setSelectedId (name.isEmpty() ? 0 : idOf (name), juce::sendNotificationAsync);
    setOutput (name);
}

void MidiIOSelector::setOutput (const juce::String& name)
{
    midiOutButton.setToggleState (name.isNotEmpty(), juce::dontSendNotification);
}

// `names` and `ids` share their indexes. 0 means "not listed", which is unambiguous because
// `refresh` never hands out that id.
int MidiIOSelector::idOf (const juce::String& name) const
{
    const int index = names.indexOf (name);
    return index >= 0 ? ids[(size_t) index] : 0;
}

// The name is remembered because an id can move. If two names hash to 100, the second gets 101,
// and once the first device is gone it gets 100.
void MidiIOSelector::refresh()
{
    const int rememberedId = comboBox.getSelectedId();
    const auto rememberedName = rememberedId != 0 ? comboBox.getText() : juce::String();
    comboBox.clear (juce::dontSendNotification);
    names.clear();
    ids.clear();
    comboBox.setTextWhenNothingSelected (TRANS ("Select a Midi Input"));
    comboBox.setTextWhenNoChoicesAvailable (TRANS ("No available Midi Input"));

    MidiInputs::getInstance().setRoutingMode (true);

    for (const auto& device : MidiDeviceProvider::get().getInputDevices())
    {
        if (device.name.isEmpty() || names.contains (device.name))
            continue;
        // JUCE refuses id 0 and finds only the first item of an id.
        int id = hashOf (device.name);
        // A hash of 0 becomes 1, or 2 if 1 is already taken.
        while (id == 0 || std::find (ids.begin(), ids.end(), id) != ids.end())
            ++id;
        names.add (device.name);
        ids.push_back (id);
        comboBox.addItem (device.name, id);
    }

    // A device still listed is selected again silently, so the regular refresh publishes nothing.
    // If it has gone, the box is now empty, and calling the handler directly clears the pins.
    if (const int id = rememberedName.isNotEmpty() ? idOf (rememberedName) : 0; id != 0)
        comboBox.setSelectedId (id, juce::dontSendNotification);
    else if (rememberedId != 0)
        comboBoxChanged (&comboBox);
}

void MidiIOSelector::publish (mapping::StringPin* pin, const juce::String& value)
{
    const mapping::CircuitLock::ScopedLockType lock (chip->getCircuitLock());
    pin->setValue (value);
}

void MidiIOSelector::comboBoxChanged (juce::ComboBox*)
{
    const auto text = comboBox.getText();
    publish (midiIn, text);
    if (midiOutButton.getToggleState())
        publish (midiOut, text);
}

// The button has already toggled when this is called, so the state read here is the new one.
void MidiIOSelector::buttonClicked (juce::Button*)
{
    publish (midiOut, midiOutButton.getToggleState() ? comboBox.getText() : juce::String());
}

void MidiIOSelector::resized()
{
    // Centres the fixed-size row: a width of 400 gives x = 50. Below 300, x is negative and both
    // ends are cut equally.
    const int x = juce::roundToInt ((getWidth() - rowWidth) * 0.5);
    const int y = juce::roundToInt ((getHeight() - rowHeight) * 0.5);
    layout.layOut ({ x, y, rowWidth, rowHeight });
}
} // namespace midi
