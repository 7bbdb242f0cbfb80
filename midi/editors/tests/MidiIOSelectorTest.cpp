/*
 * Checks a selector that lists the MIDI inputs in a combo box and puts the chosen name on its
 * midiIn pin, and on midiOut too while the "Midi OUT" switch is on. Fake devices stand in for the
 * system's, and each test plugs its inputs, makes the selector and then chooses, clicks or
 * refreshes. Clicks and setInput take effect through posted messages, so the tests flush those
 * before reading the pins.
 */
#include "midi/editors/MidiIOSelector.h"

#include "midi/devices/MidiInputs.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace midi
{
namespace io_selector_tests
{
/** A selector over fake devices. */
class MidiIOSelectorTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the fake provider is already in force and
    // the next use of MidiInputs starts afresh under it.
    MidiIOSelectorTest() { MidiInputs::deleteInstance(); }
    ~MidiIOSelectorTest() override
    {
        // The selector goes before the inputs it lists, and both go before the provider and the
        // devices, which are destroyed after this body.
        selector = nullptr;
        MidiInputs::deleteInstance();
    }

    // Inputs plugged before this call are listed at once; later ones appear after a refresh.
    MidiIOSelector& make()
    {
        selector = std::make_unique<MidiIOSelector>();
        return *selector;
    }

    juce::StringArray items() const
    {
        juce::StringArray names;
        for (int i = 0; i < selector->getComboBox().getNumItems(); ++i)
            names.add (selector->getComboBox().getItemText (i));
        return names;
    }

    // Notifies synchronously, as a user's choice. A name that is not listed selects nothing and
    // reports no failure, so tests check the result themselves.
    void choose (const juce::String& name)
    {
        auto& box = selector->getComboBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
    }

    juce::String midiIn() const { return selector->getMidiInPin()->getValue(); }
    juce::String midiOut() const { return selector->getMidiOutPin()->getValue(); }

    // The order of these members counts: they are destroyed in reverse, so the provider goes while
    // the devices it refers to still exist.
    testing::FakeMidiDevices devices;
    MidiDeviceProvider::ScopedProvider provider { devices };
    std::unique_ptr<MidiIOSelector> selector;
};

TEST_F (MidiIOSelectorTest, WithoutAnInputTheListSaysSo)
{
    make();
    auto& box = selector->getComboBox();
    EXPECT_EQ (box.getName(), "Midi Input ComboBox");
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getTextWhenNoChoicesAvailable(), "No available Midi Input");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Select a Midi Input");
    EXPECT_EQ (selector->getMidiOutButton().getButtonText(), "Midi OUT");
    EXPECT_EQ (selector->getMidiOutButton().getName(), "Midi OUT");
    EXPECT_EQ (selector->getChip().getOutputPin ("midiIn"), selector->getMidiInPin());
    EXPECT_EQ (selector->getChip().getOutputPin ("midiOut"), selector->getMidiOutPin());
    EXPECT_EQ (selector->getTimerInterval(), 1000);
}

TEST_F (MidiIOSelectorTest, TheChoiceAndTheSwitchSetThePins)
{
    devices.plugInput ("Deck IN");
    devices.plugInput ("Keys IN");
    make();
    ASSERT_EQ (items(), juce::StringArray ("Deck IN", "Keys IN")) << "in the system's order";
    // The item's ID comes from the name's hash rather than its position.
    EXPECT_EQ (selector->getComboBox().getItemId (0), juce::String ("Deck IN").hashCode());

    struct Step
    {
        const char* what;
        std::function<void()> act;
        // The expected midiIn, midiOut and the output given by getSelection after the step.
        const char *in, *out, *selectionOut;
    } steps[] = {
        { "choose Keys", [&] { choose ("Keys IN"); }, "Keys IN", "", "" },
        { "Midi OUT on", [&] { selector->getMidiOutButton().triggerClick(); }, "Keys IN", "Keys IN", "Keys IN" },
        { "choose Deck", [&] { choose ("Deck IN"); }, "Deck IN", "Deck IN", "Deck IN" },
        { "Midi OUT off", [&] { selector->getMidiOutButton().triggerClick(); }, "Deck IN", "", "" },
    };
    // The steps build on each other. Choosing "Keys IN" leaves the output empty, switching it on
    // copies "Keys IN" there, choosing "Deck IN" moves both, and switching it off empties the
    // output alone.
    for (const auto& s : steps)
    {
        s.act();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        EXPECT_EQ (midiIn(), s.in) << s.what;
        EXPECT_EQ (midiOut(), s.out) << s.what;
        juce::String input, output;
        selector->getSelection (input, output);
        EXPECT_EQ (input, s.in) << s.what;
        EXPECT_EQ (output, s.selectionOut) << s.what;
    }
}

TEST_F (MidiIOSelectorTest, SetInputSelectsByNameAnnouncesLaterAndSetsTheSwitch)
{
    devices.plugInput ("Deck IN");
    make();
    // The box and the switch change at once, but the pins follow with the posted notification, so
    // midiIn is still empty until the flush.
    selector->setInput ("Deck IN");
    EXPECT_EQ (selector->getComboBox().getText(), "Deck IN");
    EXPECT_TRUE (selector->getMidiOutButton().getToggleState());
    EXPECT_EQ (midiIn(), "") << "announced asynchronously";
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (midiIn(), "Deck IN");
    EXPECT_EQ (midiOut(), "Deck IN");

    // An empty name clears the selection and turns the switch off as well.
    selector->setInput ({});
    EXPECT_EQ (selector->getComboBox().getSelectedId(), 0);
    EXPECT_FALSE (selector->getMidiOutButton().getToggleState());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (midiIn(), "");

    juce::String text;
    selector->setSelectionText ("Deck IN");
    selector->getSelectionText (text);
    EXPECT_EQ (text, "Deck IN");
    selector->setOutput ({});
    EXPECT_FALSE (selector->getMidiOutButton().getToggleState());
}

TEST_F (MidiIOSelectorTest, ARefreshKeepsTheChoiceWhileItsDeviceIsListedAndEmptiesThePinsWhenItGoes)
{
    devices.plugInput ("Deck IN");
    make();
    choose ("Deck IN");
    selector->getMidiOutButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_EQ (midiOut(), "Deck IN");

    devices.plugInput ("Pads IN");
    // Called directly, so the test need not wait for the one-second timer. The new device joins
    // the list without disturbing the choice.
    selector->timerCallback();
    EXPECT_EQ (items(), juce::StringArray ("Deck IN", "Pads IN"));
    EXPECT_EQ (selector->getComboBox().getText(), "Deck IN");
    EXPECT_EQ (midiIn(), "Deck IN");

    // "Pads IN" is still listed, so the empty selection shows that a refresh does not fall back on
    // another device. The pins are read without a flush: refresh has to empty them itself.
    devices.unplugInput ("Deck IN");
    selector->refresh();
    EXPECT_EQ (items(), juce::StringArray ("Pads IN"));
    EXPECT_EQ (selector->getComboBox().getSelectedId(), 0);
    EXPECT_EQ (midiIn(), "");
    EXPECT_EQ (midiOut(), "") << "the switch is on";
}

TEST_F (MidiIOSelectorTest, NamesOfOneHashAreBothChoosable)
{
    // With a hash of 31 times the first character plus the second, "Aa" gives 65 * 31 + 97 = 2112
    // and "BB" 66 * 31 + 66 = 2112. IDs taken from the hash alone would clash, and one name could
    // not be told from the other.
    ASSERT_EQ (juce::String ("Aa").hashCode(), juce::String ("BB").hashCode());
    devices.plugInput ("Aa");
    devices.plugInput ("BB");
    make();
    auto& box = selector->getComboBox();
    ASSERT_EQ (items(), juce::StringArray ("Aa", "BB"));
    EXPECT_NE (box.getItemId (0), box.getItemId (1));
    // Goes to and fro so that each name is chosen while the other is selected, and is then kept by
    // a refresh.
    for (const auto* name : { "BB", "Aa", "BB" })
    {
        selector->setInput (name);
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        EXPECT_EQ (box.getText(), name);
        EXPECT_EQ (midiIn(), name);
        selector->refresh();
        EXPECT_EQ (box.getText(), name) << "kept by the refresh";
    }
}

struct RowCase
{
    int width, height;
    juce::Rectangle<int> combo, button;
};

TEST_F (MidiIOSelectorTest, TheRowIsCentred)
{
    // The row is 220 + 80 = 300 wide and 16 high. At 400 by 80 it starts at x (400 - 300) / 2 = 50
    // and y (80 - 16) / 2 = 32, with the button at 50 + 220 = 270. At 300 by 16 the margins are
    // zero.
    const RowCase cases[] = { { 400, 80, { 50, 32, 220, 16 }, { 270, 32, 80, 16 } },
                              { 302, 18, { 1, 1, 220, 16 }, { 221, 1, 80, 16 } },
                              { 300, 16, { 0, 0, 220, 16 }, { 220, 0, 80, 16 } } };
    make();
    for (const auto& c : cases)
    {
        selector->setSize (c.width, c.height);
        EXPECT_EQ (selector->getComboBox().getBounds(), c.combo) << c.width;
        EXPECT_EQ (selector->getMidiOutButton().getBounds(), c.button) << c.width;
    }
}
} // namespace io_selector_tests
} // namespace midi
