/*
 * Tests a MixerChannel on a light session double instead of a whole session: its identity and
 * registrations, the pads it makes, its binding to column processors and the calls it hands on to
 * its pads. Each test builds a ColumnsPadSession, then the channel on top of it, and reads the
 * outcome from the pads, the session's relay or a real GroupAudioProcessor. Feature switches are
 * set before the channel is built, because its pads exist as soon as the constructor returns.
 * Processors and drum pads belong to the test and are declared ahead of the channel, so they
 * outlive it.
 */
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/tests/ColumnsPadSession.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "engine/session/MixerChannel.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

using quelbrane_engine::GroupAudioProcessor;
using quelbrane_engine::MixerChannel;
using quelbrane_engine::Pad;

namespace
{
// The questions a column processor puts to its session. Each pad processor is reported as an
// active drum pad, so no result here depends on which drum pads a session would hold active.
struct MixerChannelColumnHooks final : quelbrane_engine::ColumnSessionHooks
{
    bool isActiveDrumPad (const quelbrane_engine::PadAudioProcessor&) override { return true; }
};

/** A column processor of the session's kind over the session double's graph services. */
std::unique_ptr<GroupAudioProcessor> makeMixerChannelGroup (columns_test::ColumnsPadSession& session,
                                                            MixerChannelColumnHooks& hooks, int column, int padCount)
{
    // Grid size and video switch are read from the session double at this moment, so a test that
    // changes a switch has to do it before it makes the group.
    const quelbrane_engine::ColumnEdition edition { session.features.getGridSize(), session.features.videoEdition };
    return std::make_unique<GroupAudioProcessor> ("Col" + juce::String (column + 1), column, padCount, nullptr, nullptr,
                                                  session.graph, hooks, edition);
}

// Collects the pads by index: the channel's own loop pads first, then the drum pads listed with
// it. The vector holds plain pointers, so it goes stale when a pad is added, removed or deleted.
std::vector<Pad*> mixerChannelPads (MixerChannel& channel)
{
    std::vector<Pad*> pads;
    for (int i = 0; i < channel.getPadCount(); ++i)
        pads.push_back (channel.getPad (i));
    return pads;
}
} // namespace

// A column answers at family 2 with its one-based number as instance, and each loop pad at family
// column + 6 with its row + 1. Column 4 is thus 2/5 and its top pad 10/1. The count of exactly 1
// catches a missing entry as well as a double registration.
TEST (MixerChannelCore, AnswersAsItsColumnAndRegistersItselfAndItsPads)
{
    for (const int column : { 0, 4, 9 })
    {
        SCOPED_TRACE (column);
        columns_test::ColumnsPadSession session;
        MixerChannel channel (session, column);

        control::ControlFamily family;
        control::ControlInstance instance;
        juce::String name;
        channel.getControlIdentity (family, instance, name);
        EXPECT_EQ (family.getValue(), 2u);
        EXPECT_EQ (instance.getValue(), static_cast<unsigned> (column + 1));
        EXPECT_EQ (name, "Column");
        EXPECT_EQ (channel.getColumn(), column);
        EXPECT_EQ (session.countMapperEntries (&channel, 2, column + 1), 1);
        for (int row = 0; row < 10; ++row)
            EXPECT_EQ (session.countMapperEntries (channel.getPad (row), column + 6, row + 1), 1) << row;
    }
}

// The video edition has 8 rows and the standard one 10. The switch has to be set before the
// channel is made, since the pad count is checked right after construction.
TEST (MixerChannelCore, MakesItsLoopPadsInRowOrderInBothEditions)
{
    for (const bool video : { false, true })
    {
        SCOPED_TRACE (video ? "video" : "standard");
        columns_test::ColumnsPadSession session;
        session.features.videoEdition = video;
        const int n = video ? 8 : 10;
        MixerChannel channel (session, 3);

        ASSERT_EQ (channel.getPadCount(), n);
        for (int row = 0; row < n; ++row)
        {
            auto* pad = channel.getPad (row);
            ASSERT_NE (pad, nullptr);
            EXPECT_EQ (pad->getKind(), Pad::loopPad);
            EXPECT_EQ (pad->getColumn(), 3);
            EXPECT_EQ (pad->getRow(), row);
        }
        // An index just past either end gives null and not a crash, so callers may probe for a
        // pad.
        EXPECT_EQ (channel.getPad (n), nullptr);
        EXPECT_EQ (channel.getPad (-1), nullptr);
        EXPECT_EQ (session.relay.getNumPads(), n);
    }
}

// Looks up the pads inside a scope that marks this thread as the audio thread and counts
// allocations. The results are only stored there and checked after the scope has closed, so the
// assertions' own work cannot enter the count.
TEST (MixerChannelCore, LoopPadsAreFoundOnTheAudioThreadWithoutAllocating)
{
    columns_test::ColumnsPadSession session;
    MixerChannel channel (session, 5);
    std::array<Pad*, 10> found {};
    long allocations = 0;
    {
        const core::ScopedRealtimeThread audioThread;
        const quelbrane_testing::AllocationCounter counter;
        for (int row = 0; row < 10; ++row)
            found[static_cast<std::size_t> (row)] = channel.getPad (row);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ (found[static_cast<std::size_t> (row)]->getRow(), row);
}

// Pad i takes the column processor's pad i, and rows beyond the processor's pads stay unbound:
// with a padCount of 4, rows 0 to 3 get a processor and rows 4 to 9 hold null. The drum group is
// listed second and leaves the loop pads' bindings as they are.
TEST (MixerChannelCore, BindsPadIToItsColumnProcessorsPadProcessorI)
{
    columns_test::ColumnsPadSession session;
    MixerChannelColumnHooks hooks;
    // A full column, and one that has fewer pad processors than the channel has pads.
    for (const int padCount : { 10, 4 })
    {
        SCOPED_TRACE (padCount);
        auto group = makeMixerChannelGroup (session, hooks, 2, padCount);
        auto drumGroup = makeMixerChannelGroup (session, hooks, 12, 0);
        MixerChannel channel (session, 2);

        channel.addGroupProcessor (*group);
        channel.addDrumGroupProcessor (*drumGroup);

        for (int row = 0; row < 10; ++row)
            EXPECT_EQ (channel.getPad (row)->getAudioProcessor(), row < padCount ? group->getPad (row) : nullptr) << row;
        ASSERT_EQ (channel.getGroupProcessorCount(), 2);
        EXPECT_EQ (channel.getGroupProcessor (0), group.get());
        EXPECT_EQ (channel.getGroupProcessor (1), drumGroup.get());
        EXPECT_EQ (channel.getGroupProcessor (2), nullptr);
    }
}

// The relay counts the pads alive, whoever owns them: 3 drum pads and the channel's 10 loop pads
// make 13. Listing or unlisting a drum pad therefore leaves that number alone, while deleting the
// channel takes it down to 3.
TEST (MixerChannelCore, ListsDrumPadsWithoutOwningThem)
{
    columns_test::ColumnsPadSession session;
    session.features.drumming = true;
    auto first = std::make_unique<Pad> (session, 12, Pad::drumPad, 0);
    auto second = std::make_unique<Pad> (session, 12, Pad::drumPad, 1);
    const Pad neverListed (session, 13, Pad::drumPad, 0);
    {
        MixerChannel channel (session, 2);
        channel.addPad (*first);
        // Adding the same pad a second time has no effect, so the count is 10 + 2 = 12 and not 13.
        channel.addPad (*first);
        channel.addPad (*second);
        ASSERT_EQ (channel.getPadCount(), 12);
        EXPECT_EQ (channel.getPad (10), first.get());
        EXPECT_EQ (channel.getPad (11), second.get());

        // Unlisting closes the gap: the second drum pad moves from index 11 to 10. Removing a pad
        // that was not listed changes nothing.
        channel.removePad (*first);
        channel.removePad (const_cast<Pad&> (neverListed));
        ASSERT_EQ (channel.getPadCount(), 11);
        EXPECT_EQ (channel.getPad (10), second.get());
        EXPECT_EQ (channel.getPad (11), nullptr);
        EXPECT_EQ (session.relay.getNumPads(), 13);
    }
    // The channel deleted its ten loop pads and left the drum pad it still listed alone.
    EXPECT_EQ (session.relay.getNumPads(), 3);
    // Reading the surviving pad shows that it is still whole. A drum pad of column 12 sits over
    // grid column 2, the channel it was listed with.
    EXPECT_EQ (second->getRow(), 1);
    EXPECT_EQ (second->getGridColumn(), 2);
}

// Runs each pad setting through the channel and reads it back from every pad. The table's last
// field says whether drum pads follow too; the one-shot retrigger is for loop pads alone.
TEST (MixerChannelCore, SettingsRelaysReachTheirPads)
{
    columns_test::ColumnsPadSession session;
    session.features.drumming = true;
    auto drum = std::make_unique<Pad> (session, 12, Pad::drumPad, 0);
    MixerChannel channel (session, 2);
    channel.addPad (*drum);
    const auto pads = mixerChannelPads (channel);
    ASSERT_EQ (pads.size(), 11u);

    struct Relay
    {
        const char* name;
        std::function<void (bool)> apply;
        std::function<bool (const Pad&)> read;
        bool drumPadsToo;
    };
    const Relay relays[] = {
        { "velocity sensitive", [&] (bool on) { channel.setPadsVelocitySensitive (on); }, [] (const Pad& p) { return p.isVelocitySensitive(); }, true },
        { "focus on press", [&] (bool on) { channel.setPadsFocusOnPress (on); }, [] (const Pad& p) { return p.isFocusOnPress(); }, true },
        { "one-shot retrigger", [&] (bool on) { channel.setPadsOneShotRetrigger (on); }, [] (const Pad& p) { return p.isRetrigger(); }, false },
    };
    for (const auto& relay : relays)
    {
        SCOPED_TRACE (relay.name);
        // On, off and on again, so each setting is seen to move both ways whatever value the pads
        // started with.
        for (const bool on : { true, false, true })
        {
            // Taken before the setter runs, because a drum pad that the setting must not reach has
            // to keep exactly this value.
            const bool drumBefore = relay.read (*drum);
            relay.apply (on);
            for (auto* pad : pads)
            {
                const bool expected = pad->getKind() == Pad::drumPad && ! relay.drumPadsToo ? drumBefore : on;
                EXPECT_EQ (relay.read (*pad), expected) << pad->getColumn() << "/" << pad->getRow();
            }
        }
    }

    // The state display, not forced: a pad that does not play shows no state, whatever a
    // forced display had left on it.
    for (auto* pad : pads)
    {
        pad->setStateDisplay (true, true);
        ASSERT_TRUE (pad->getState());
    }
    channel.setPadsStateDisplay (true);
    for (auto* pad : pads)
        EXPECT_FALSE (pad->getState()) << pad->getColumn() << "/" << pad->getRow();
}

// Two of three loaded pads play when the channel's stop comes. Without a quantise they stop within
// a few blocks; with one they go on playing with a stop armed until the beat arrives. The third
// pad must stay untouched in both cases.
TEST (MixerChannelCore, StopPadsStopsOnlyThePlayingPadsAtTheSessionQuantize)
{
    constexpr int blockSize = 512;
    // No quantise: at once; one beat: armed for the next beat (120 bpm: 22,050 samples).
    for (const double quantizeBeats : { 0.0, 1.0 })
    {
        SCOPED_TRACE (quantizeBeats);
        columns_test::ColumnsPadSession session;
        session.quantize = quantizeBeats;
        MixerChannelColumnHooks hooks;
        auto group = makeMixerChannelGroup (session, hooks, 0, 10);
        group->prepareToPlay (44100.0, blockSize);
        // The session processor sets the limit each block; no block has run yet.
        group->setActivePadLimit (10);
        MixerChannel channel (session, 0);
        channel.addGroupProcessor (*group);

        quelbrane_testing::TempFolder temp;
        for (int row = 0; row < 3; ++row)
        {
            const auto file = temp.folder.getChildFile ("pad" + juce::String (row) + ".wav");
            ASSERT_TRUE (columns_test::writeConstantWav (file, 0.25f));
            channel.getPad (row)->loadMedia (file.getFullPathName());
            ASSERT_TRUE (pad_load_wait::waitForPadLoad (*channel.getPad (row)));
            ASSERT_TRUE (channel.getPad (row)->hasMedia());
            // As a placement whose quantize is -1 sets it: the pad follows the pack's.
            channel.getPad (row)->setOwnQuantize (Pad::quantizeNone, true);
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // The assertion inside a lambda leaves only the lambda, so a failed block ends this render
        // call and not the test.
        const auto render = [&] (int blocks) {
            for (int i = 0; i < blocks; ++i)
            {
                buffer.clear();
                ASSERT_TRUE (session.graph.renderBlock (blockSize, [&] { group->processBlock (buffer, midi); }));
            }
        };

        session.graph.clock.start (-1.0);
        channel.getPad (0)->applyPlayState (true);
        channel.getPad (1)->applyPlayState (true);
        render (4);
        ASSERT_TRUE (channel.getPad (0)->isPlaying());
        ASSERT_TRUE (channel.getPad (1)->isPlaying());
        ASSERT_FALSE (channel.getPad (2)->isPlaying());

        channel.stopPads();

        if (quantizeBeats > 0.0)
        {
            for (const int row : { 0, 1 })
            {
                EXPECT_TRUE (channel.getPad (row)->isQuantizePending()) << row;
                // Target 0 is the stop waiting for its beat, whereas -1, checked at the end for
                // the third pad, means that nothing was armed.
                EXPECT_EQ (channel.getPad (row)->getTargetState(), 0) << row;
                EXPECT_TRUE (channel.getPad (row)->isPlaying()) << row;
            }
            // 22050 / 512 is 43 in whole numbers, so 51 blocks or 26,112 samples are rendered.
            // That is more than one beat, wherever within the beat the stop was asked for.
            render (22050 / blockSize + 8);
        }
        else
        {
            render (8);
        }
        for (int row = 0; row < 3; ++row)
        {
            EXPECT_FALSE (channel.getPad (row)->isPlaying()) << row;
            EXPECT_FALSE (channel.getPad (row)->isQuantizePending()) << row;
        }
        EXPECT_EQ (channel.getPad (2)->getTargetState(), -1);
    }
}
