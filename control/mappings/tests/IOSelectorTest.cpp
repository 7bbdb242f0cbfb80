/*
 * Checks that a selector polls its devices only when it is constructed with a positive interval;
 * zero and negative intervals leave its timer stopped.
 */
#include "control/mappings/IOSelector.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace control
{
namespace io_selector_tests
{
/** A selector over a fixed list whose refreshes are counted. */
class ListSelector : public IOSelector
{
public:
    using IOSelector::IOSelector;

    void getSelectionText (juce::String& text) override { text = selection; }
    // A text that is not in the device list clears the selection, and the change is reported in
    // either case.
    void setSelectionText (const juce::String& text) override
    {
        selection = devices.contains (text) ? text : juce::String();
        selectionChanged (selection);
    }
    void selectionChanged (const juce::String& text) override { changes.add (text); }
    void refresh() override { ++refreshes; }

    juce::StringArray devices { "In A", "In B" };
    juce::String selection;
    juce::StringArray changes;
    int refreshes = 0;
};

TEST (IOSelector, RefreshesOnItsTimerOnlyWhenGivenAnInterval)
{
    ListSelector idle (0);
    EXPECT_FALSE (idle.isTimerRunning());
    ListSelector negative (-5);
    EXPECT_FALSE (negative.isTimerRunning());

    ListSelector polling (5);
    EXPECT_TRUE (polling.isTimerRunning());
    EXPECT_EQ (polling.getTimerInterval(), 5);
    // Timer callbacks arrive through the message loop, so it has to be pumped while waiting.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return polling.refreshes >= 2; }));
    // The idle selector lived through the same pumping, so its zero is not for want of time.
    EXPECT_EQ (idle.refreshes, 0);
}
} // namespace io_selector_tests
} // namespace control
