/*
 * Checks how the swatch treats alpha and when it announces a change. The selector is never opened,
 * so colours go in through setColour alone and are read back from the swatch and its display.
 */
#include "testing/MessagePump.h"
#include "ui_kit/popups/PopupComponent.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
struct ChangeCount : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

} // namespace

TEST (PopupColourSelector, WithoutAlphaColoursAreMadeOpaqueAndChangesAreAnnounced)
{
    kelt::PopupColourSelector selector (true, juce::Colours::red);
    ChangeCount count;
    selector.addChangeListener (&count);

    selector.setColour (juce::Colour (0x80112233), true);
    EXPECT_EQ (selector.getColour(), juce::Colour (0xff112233));
    EXPECT_EQ (selector.getDisplay().getColour(), juce::Colour (0xff112233));
    EXPECT_EQ (selector.getDisplay().getColourText(), "#112233");
    // Change messages are delivered asynchronously, so the count only rises once the message loop
    // has run.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return count.changes == 1; }));

    selector.setColour (juce::Colour (0xff112233), true); // the same: nothing
    bool flushed = false; // runs after any change message posted before it
    juce::MessageManager::callAsync ([&] { flushed = true; });
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return flushed; }));
    EXPECT_EQ (count.changes, 1);
    // The counter is destroyed before the selector, so it is taken off the listener list first.
    selector.removeChangeListener (&count);
}

TEST (PopupColourSelector, WithAlphaTheAlphaIsKeptAndShownInTheText)
{
    kelt::PopupColourSelector selector (false, juce::Colours::red);
    // With alpha enabled, 0x80 survives and leads the text.
    selector.setColour (juce::Colour (0x80112233), false);
    EXPECT_EQ (selector.getColour(), juce::Colour (0x80112233));
    EXPECT_EQ (selector.getDisplay().getColourText(), "#80112233");
}

