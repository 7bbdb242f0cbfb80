#include "midi/devices/MidiLiveMappers.h"

#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace midi_mapping_testing
{
namespace live_mapper_desktop_tests
{
using midi::MidiEventSequenceLiveMapper;
using midi::MidiEventSequenceMappingWindow;

using MidiLiveMapperWindowTest = MidiMappingTest;

TEST_F (MidiLiveMapperWindowTest, TheSequenceWindowShowsTheGroupAsItGrowsAndCancelPutsTheControlBack)
{
    add (faderB, { controller (1, 20, 0) });
    MidiEventSequenceLiveMapper mapper (*set, mappingOf (faderB), 0);
    auto* window = dynamic_cast<MidiEventSequenceMappingWindow*> (mapper.createWindow (nullptr));
    ASSERT_NE (window, nullptr);
    window->setVisible (true);

    // The edited group is shown first; new events join it.
    EXPECT_EQ (mapper.getAdapter().getHeldEvents().size(), 1u);
    for (const auto& event : { controller (1, 7, 10), controller (1, 7, 90), controller (1, 8, 10) })
        static_cast<midi::MidiEventPin*> (mapper.getInputPin())->setEvent (event);
    EXPECT_EQ (set->getNumEventsFor (faderB), 1);
    control::EventMapping group;
    ASSERT_TRUE (set->getEventMappingFor (faderB, 0, group));
    EXPECT_EQ (group.getNumEvents(), 3) << "one event per key";
    juce::String seven;
    controller (1, 7, 10).getText (seven, true);
    EXPECT_TRUE (mapper.getMessageText().contains (seven)) << mapper.getMessageText();

    auto* cancel = window->getButtonFor (MidiEventSequenceMappingWindow::cancelResult);
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_TRUE (set->getEventMappingFor (faderB, 0, group));
    EXPECT_EQ (group.getNumEvents(), 1) << "the edited group as it was";
    mapper.closeWindow();
    EXPECT_EQ (mapper.getWindow(), nullptr);
}
} // namespace live_mapper_desktop_tests
} // namespace midi_mapping_testing
