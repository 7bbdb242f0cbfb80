/*
 * Keeps a row of device switches and a plug label in step with a set of pins. Input pins may
 * change on any thread, so their values pass through atomics and flags to the message thread,
 * which updates the widgets. Clicks travel the other way, setting an output pin and then checking
 * that the device's sides are still open. The device name has to be set before the states, since
 * without it that check does nothing.
 */
#include "midi/devices/MidiControllerStatus.h"

#include "midi/devices/MidiSetup.h"

namespace midi
{
MidiControllerStatus::MidiControllerStatus()
    : plugged (new mapping::LogicPin (this)),
      hiResPinFeedback (new mapping::LogicPin (this)),
      enableMidiIn (new mapping::LogicPin (this)),
      enableMidiOut (new mapping::LogicPin (this)),
      enableHiResMidi (new mapping::LogicPin (this))
{
    // Each input pin's default is its own current value as text, so registering it does not impose
    // another one.
    juce::String text;
    plugged->toString (text);
    addInputPin ("plugged", plugged, text);
    hiResPinFeedback->toString (text);
    addInputPin ("hiResPinFeedback", hiResPinFeedback, text);
    addOutputPin ("enableMidiIn", enableMidiIn);
    addOutputPin ("enableMidiOut", enableMidiOut);
    addOutputPin ("enableHiResMidi", enableHiResMidi);

    for (auto* button : { &midiIn, &midiOut, &hiRes })
    {
        button->addListener (this);
        row.addAndMakeVisible (button);
        row.layout.addComponent (button, itemWidth);
    }
    row.addAndMakeVisible (plugState);
    row.layout.addComponent (&plugState, itemWidth);
    // The switches of a device not yet known to be plugged start disabled.
    showPlugState();
}

MidiControllerStatus::~MidiControllerStatus()
{
    // An update still queued from another thread must not reach a destroyed object.
    cancelPendingUpdate();
    for (auto* button : { &midiIn, &midiOut, &hiRes })
        button->removeListener (this);
}

void MidiControllerStatus::setDeviceName (const juce::String& name)
{
    deviceName = name;
}

void MidiControllerStatus::setStates (bool midiInOn, bool midiOutOn, bool hiResOn, bool isBuiltInController)
{
    midiIn.setToggleState (midiInOn, juce::dontSendNotification);
    midiOut.setToggleState (midiOutOn, juce::dontSendNotification);
    hiRes.setToggleState (hiResOn, juce::dontSendNotification);
    // Stored before the 14 BITS button is enabled or disabled, as that decision reads it.
    builtIn = isBuiltInController;
    enableHiResButton();
    checkDevices();
}

void MidiControllerStatus::checkDevices()
{
    if (deviceName.isEmpty())
        return;
    const auto [inputOpen, outputOpen] = MidiSetup::getInstance().getDeviceStatus (deviceName);
    // Turned off as by a click: the pin follows and this runs once more from the click.
    if (midiIn.getToggleState() && ! inputOpen)
        midiIn.setToggleState (false, juce::sendNotificationSync);
    // The nested run may already have turned this switch off; its state is read afresh here, so it
    // is not clicked twice.
    if (midiOut.getToggleState() && ! outputOpen)
        midiOut.setToggleState (false, juce::sendNotificationSync);
}

void MidiControllerStatus::inputChanged (mapping::ChipPin* pin)
{
    if (pin == plugged)
    {
        // The value is stored before its flag, so whoever takes the flag finds a value at least
        // that new.
        isPlugged.store (plugged->getValue());
        plugToShow.store (true);
    }
    else if (pin == hiResPinFeedback)
    {
        isHiRes.store (hiResPinFeedback->getValue());
        hiResToShow.store (true);
    }
    else
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void MidiControllerStatus::handleAsyncUpdate()
{
    // Clearing the flag before reading the value means a change arriving meanwhile raises it again
    // and is shown later.
    if (plugToShow.exchange (false))
        showPlugState();
    if (hiResToShow.exchange (false))
        showHiResState();
}

void MidiControllerStatus::showPlugState()
{
    const bool on = isPlugged.load();
    plugState.setText (on ? "Online" : "Offline", juce::dontSendNotification);
    plugState.setColour (juce::Label::textColourId, on ? onlineColour() : offlineColour());
    midiIn.setEnabled (on);
    midiOut.setEnabled (on);
    enableHiResButton();
}

void MidiControllerStatus::showHiResState()
{
    // Silent, or the fed-back value would go out again through the click as a new request.
    hiRes.setToggleState (isHiRes.load(), juce::dontSendNotification);
}

void MidiControllerStatus::enableHiResButton()
{
    hiRes.setEnabled (isPlugged.load() && ! builtIn);
}

void MidiControllerStatus::buttonClicked (juce::Button* button)
{
    if (button == &midiIn)
        enableMidiIn->setValue (midiIn.getToggleState());
    else if (button == &midiOut)
        enableMidiOut->setValue (midiOut.getToggleState());
    else if (button == &hiRes)
        enableHiResMidi->setValue (hiRes.getToggleState());
    else
        return;
    // Runs after the pin is set, so the check sees the device as the new value left it.
    checkDevices();
}
} // namespace midi
