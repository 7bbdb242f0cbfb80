#pragma once

#include "control/mappings/IOSelector.h"
#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "ui_kit/layout/LayoutManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace midi
{
/** A one-line chooser of a MIDI input device: the list of the inputs the device provider
    reports, refreshed every second, and a "Midi OUT" switch that also takes the output of
    the same name. It publishes the choice on the output pins of its chip: "midiIn" (the
    chosen input's name, or empty) and "midiOut" (that name while "Midi OUT" is on, else
    empty). The graph's "MidiIOSelector" object connects them while its window is open.

    Items are identified by the name's hash, as JUCE's `String::hashCode`; a name whose
    hash is 0 or already taken in the list gets the next free id, and the selection is
    found again by name, so every device can be chosen.

    Message thread only; the pins are set under the chip's circuit lock, which the window's
    owner shares with its own chip. */
class MidiIOSelector : public control::IOSelector,
                       private juce::ComboBox::Listener,
                       private juce::Button::Listener
{
public:
    static constexpr int refreshIntervalMs = 1000;
    static constexpr int rowWidth = 300, rowHeight = 16, buttonWidth = 80;

    MidiIOSelector();
    ~MidiIOSelector() override;

    /** The chosen input, and the "midiOut" value while "Midi OUT" is on (else empty). */
    void getSelection (juce::String& input, juce::String& output);
    /** Selects the input of that name (nothing for the empty name or an unlisted one),
        announced asynchronously, then `setOutput` with the name. */
    void setInput (const juce::String& name);
    /** "Midi OUT" on exactly for a non-empty name, without announcing it. */
    void setOutput (const juce::String& name);
    /** Rebuilds the device list, keeping the selection while its device is listed. */
    void refresh() override;

    void getSelectionText (juce::String& text) override { text = comboBox.getText(); }
    void setSelectionText (const juce::String& text) override { setInput (text); }
    void selectionChanged (const juce::String& text) override { setOutput (text); }

    void resized() override;

    mapping::Chip& getChip() noexcept { return *chip; }
    mapping::StringPin* getMidiInPin() const noexcept { return midiIn; }
    mapping::StringPin* getMidiOutPin() const noexcept { return midiOut; }
    juce::ComboBox& getComboBox() noexcept { return comboBox; }
    juce::TextButton& getMidiOutButton() noexcept { return midiOutButton; }

    /** The item id of a name: JUCE's string hash (31 h + c over its characters). */
    static int hashOf (const juce::String& name) { return name.hashCode(); }

private:
    struct SelectorChip : public mapping::Chip
    {
        void inputChanged (mapping::ChipPin*) override {}
    };

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void publish (mapping::StringPin* pin, const juce::String& value);
    int idOf (const juce::String& name) const;

    core::Ref<SelectorChip> chip { new SelectorChip() };
    mapping::StringPin* const midiIn;
    mapping::StringPin* const midiOut;
    juce::ComboBox comboBox { "Midi Input ComboBox" };
    juce::TextButton midiOutButton { "Midi OUT" };
    kelt::HorizontalLayoutManager layout;
    // The listed names and their ids, in the list's order.
    juce::StringArray names;
    std::vector<int> ids;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiIOSelector)
};
} // namespace midi
