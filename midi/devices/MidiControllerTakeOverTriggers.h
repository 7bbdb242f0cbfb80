#pragma once

#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "ui_kit/layout/LayoutManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace midi
{
/** The "Take-Over Batch" row of a MIDI controller's editor: "ALL" fires "allTakeOver" and
    "NONE" fires "noTakeOver", which the editor wires to the input mapping set's pins of
    the same names, so every "Direct Fader/Knob" mapping of the controller switches to
    take-over or to plain action at once. The editor locks it for a built-in controller,
    whose mappings are not switched from here.

    Threads: message thread only; the input set takes its own circuit lock when a trigger
    reaches it. */
class MidiControllerTakeOverTriggers : public mapping::Chip,
                                       private juce::Button::Listener
{
public:
    MidiControllerTakeOverTriggers();
    ~MidiControllerTakeOverTriggers() override;

    /** The row itself, which the editor places in its "Take-Over Batch" frame. */
    juce::Component& getComponent() noexcept { return row; }

    /** Both buttons are enabled exactly while it is not locked. */
    void setLocked (bool shouldBeLocked);
    bool isLocked() const noexcept { return locked; }

    void inputChanged (mapping::ChipPin*) override {}

    mapping::TriggerPin* getAllTakeOverPin() const noexcept { return allTakeOver; }
    mapping::TriggerPin* getNoTakeOverPin() const noexcept { return noTakeOver; }
    juce::TextButton& getAllButton() noexcept { return all; }
    juce::TextButton& getNoneButton() noexcept { return none; }

    /** The row leaves this much room above and below the buttons. */
    static constexpr int verticalMargin = 5;

private:
    struct Row : public juce::Component
    {
        void resized() override;
        kelt::HorizontalLayoutManager layout;
        juce::Button* buttons[2] {};
    };

    void buttonClicked (juce::Button* button) override;

    mapping::TriggerPin* const allTakeOver;
    mapping::TriggerPin* const noTakeOver;
    juce::TextButton all { "ALL" }, none { "NONE" };
    Row row;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControllerTakeOverTriggers)
};
} // namespace midi
