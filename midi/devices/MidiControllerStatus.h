#pragma once

#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "ui_kit/layout/LayoutManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace midi
{
/** The "Device" row of a MIDI controller's editor: whether the controller is connected
    ("Online" in green, "Offline" in red) and its "MIDI IN", "MIDI OUT" and "14 BITS"
    switches. It acts on the controller only through its pins, which the editor wires:

        queue "plugState" -> "plugged";  the queue's "hiResPin" value -> "hiResPinFeedback"
        "enableMidiIn" -> queue "enablingInput";  "enableHiResMidi" -> queue "hiResPin"
        "enableMidiOut" -> broadcaster "midiOutputEnablingInputPin"

    A switch stays on only while its side of the device exists (`checkDevices` asks the
    MIDI set-up): one that is on for a missing side turns itself off, which the pins pass on.

    Threads: built, shown, clicked and destroyed on the message thread; its outputs are set
    there, holding no circuit lock (the queue routes its device when its pins change, and
    the broadcaster takes its own lock). "plugged" and "hiResPinFeedback" may change on any
    thread (a device thread that plugs the queue): the new value is kept in an atomic and
    shown at once on the message thread, else posted to it, so the widgets are only ever
    touched there. The editor disconnects "plugged" before it lets the status go. */
class MidiControllerStatus : public mapping::Chip,
                             private juce::Button::Listener,
                             private juce::AsyncUpdater
{
public:
    MidiControllerStatus();
    ~MidiControllerStatus() override;

    /** The row itself, which the editor places in its "Device" frame. */
    juce::Component& getComponent() noexcept { return row; }

    /** The input device name that `checkDevices` asks about. */
    void setDeviceName (const juce::String& name);
    /** Shows the switches as given, without telling the pins, and keeps whether the
        controller's document is built into the program (its 14 BITS is then disabled). */
    void setStates (bool midiInOn, bool midiOutOn, bool hiResOn, bool builtIn);
    /** Turns off, through its click, each of MIDI IN and MIDI OUT that is on while the set-up
        knows no open input, or no usable output, for the device name; nothing for no name. */
    void checkDevices();

    void inputChanged (mapping::ChipPin* pin) override;

    mapping::LogicPin* getPluggedPin() const noexcept { return plugged; }
    mapping::LogicPin* getHiResFeedbackPin() const noexcept { return hiResPinFeedback; }
    mapping::LogicPin* getEnableMidiInPin() const noexcept { return enableMidiIn; }
    mapping::LogicPin* getEnableMidiOutPin() const noexcept { return enableMidiOut; }
    mapping::LogicPin* getEnableHiResMidiPin() const noexcept { return enableHiResMidi; }

    const juce::Label& getPlugStateLabel() const noexcept { return plugState; }
    juce::ToggleButton& getMidiInButton() noexcept { return midiIn; }
    juce::ToggleButton& getMidiOutButton() noexcept { return midiOut; }
    juce::ToggleButton& getHiResButton() noexcept { return hiRes; }
    bool isBuiltIn() const noexcept { return builtIn; }

    static constexpr int itemWidth = 100;
    static juce::Colour onlineColour() { return juce::Colour (0, 128, 0); }
    static juce::Colour offlineColour() { return juce::Colour (255, 0, 0); }

private:
    struct Row : public juce::Component
    {
        void resized() override { layout.layOut (getLocalBounds()); }
        kelt::HorizontalLayoutManager layout;
    };

    void buttonClicked (juce::Button* button) override;
    void handleAsyncUpdate() override;
    void showPlugState();
    void showHiResState();
    void enableHiResButton();

    mapping::LogicPin* const plugged;
    mapping::LogicPin* const hiResPinFeedback;
    mapping::LogicPin* const enableMidiIn;
    mapping::LogicPin* const enableMidiOut;
    mapping::LogicPin* const enableHiResMidi;

    juce::Label plugState { "plugState", "Offline" };
    juce::ToggleButton midiIn { "MIDI IN" }, midiOut { "MIDI OUT" }, hiRes { "14 BITS" };
    Row row;

    bool builtIn = false;
    juce::String deviceName;
    // Written by whichever thread sets the inputs, read on the message thread; the
    // "ToShow" flags say which of them an update still has to show.
    std::atomic<bool> isPlugged { false }, isHiRes { false };
    std::atomic<bool> plugToShow { false }, hiResToShow { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControllerStatus)
};
} // namespace midi
