/*
 * Writes one setting at a time into a running session and checks what the session, its processor,
 * its pads or its posted states look like afterwards. A table row holds the build switches, the
 * key, the value, a check and, where needed, a step to run first. The test builds a fresh
 * ReactionRig for the row, runs that first step, notes the focused pad's overdub count, writes the
 * value through the settings manager and calls the check. A second test feeds constant blocks to
 * the same rig and counts the level states posted over timer ticks.
 */
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

namespace session_setting_reactions_test
{
namespace keys = quelbrane_engine::engine_settings;
using control::ControlValue;
using quelbrane_engine::Pad;
using quelbrane_engine::Session;
using session_rig::SessionTestRig;

// The session's meter timer period.
constexpr int sessionMeterIntervalMs = 33;

/** A session, the states it posts, and what the row's check needs. */
struct ReactionRig
{
    ReactionRig (const program::FeatureSwitches& switches, bool withParts) : rig (switches, options (withParts)) {}

    // Builds the options in a function because the rig is made in the initialiser list, where no
    // statements can fill them in.
    static SessionTestRig::Options options (bool withParts)
    {
        SessionTestRig::Options o;
        o.withParts = withParts;
        return o;
    }

    /** The session's states posted so far under number, once the centre delivered them. */
    std::vector<ControlValue> posted (int number)
    {
        // The order matters: queued messages run first, then the centre must have nothing
        // undelivered, and the log is read last. Checks that expect an empty log or an exact count
        // would otherwise pass or fail on states still on their way.
        quelbrane_testing::flushPostedMessages();
        EXPECT_TRUE (quelbrane_testing::waitUntil ([this] { return rig.centre->getNumUndeliveredStates() == 0; }));
        quelbrane_testing::pumpFor (20);
        // The log covers the rig's whole life, so a second call returns the earlier states too.
        return log.of (number);
    }

    // Stops at the first pad that fails the predicate, so false means that at least one pad
    // failed.
    template <typename Predicate>
    bool everyLoopPad (Predicate&& predicate) const
    {
        // The grid is square: one size bounds both columns and rows.
        const int n = rig.session->getFeatures().getGridSize();
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r)
                if (! predicate (*rig.session->getPad (c, r)))
                    return false;
        return true;
    }

    // Must stay declared before the log, which is built from this rig's centre; members are
    // initialised in declaration order and destroyed in reverse.
    SessionTestRig rig;
    pack_testing::SessionStateLog log { *rig.centre };
    // Set by a row's first step for its check to read; null in rows that load nothing.
    Pad* loadedPad = nullptr;
    // Baseline for counting posts, needed because the pad may have been posted to while the
    // session started.
    int overdubPostsBefore = 0;
};

// An aggregate filled in by position, so the field order is part of the table's format. The last
// two fields have defaults, and a row may end after its check.
struct ReactionCase
{
    const char* label;
    program::FeatureSwitches switches;
    int key;
    settings::PropertyValue value;
    std::function<void (ReactionRig&)> check;
    // Empty means the row has no first step.
    std::function<void (ReactionRig&)> before = {};
    // False builds the rig without its parts, which leaves the session without a focused pad.
    bool withParts = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReactionCase. Failures then show the label instead of the object's bytes.
void PrintTo (const ReactionCase& row, std::ostream* os)
{
    *os << row.label;
}

class SessionSettingReactions : public ::testing::TestWithParam<ReactionCase>
{
};

TEST_P (SessionSettingReactions, TheSessionFollowsTheSetting)
{
    const auto& c = GetParam();
    ReactionRig setup (c.switches, c.withParts);
    // Calling an empty std::function throws, hence the test.
    if (c.before)
        c.before (setup);
    // Read after the first step and before the write, so the difference seen by the check belongs
    // to the row's own write. A rig without parts has no pad here and keeps 0.
    if (auto* focused = setup.rig.parts.focusedPads[0])
        setup.overdubPostsBefore = focused->overdubPosts.load();
    // The write goes to the manager and not to the session, so the check sees the session's own
    // reaction. Many checks read straight afterwards, which requires that reaction to happen
    // within this call.
    setup.rig.settingsManager->setValue (c.key, c.value);
    c.check (setup);
}

std::vector<ReactionCase> reactionCases()
{
    const auto standard = session_rig::standardSwitches();
    // Returns a check that holds its own copy of the expected fraction, since it runs long after
    // this call has returned.
    const auto accentIs = [] (int expected) {
        return [expected] (ReactionRig& s) { EXPECT_EQ (s.rig.processor().getMetronome()->getAccentFraction(), expected); };
    };
    // From 8, so that a 6 is the reaction and not what the metronome had already.
    const auto accentsEvery8First = [] (ReactionRig& s) {
        s.rig.settingsManager->setValue (keys::masterClockNumBeats, settings::PropertyValue (1));
        ASSERT_EQ (s.rig.processor().getMetronome()->getAccentFraction(), 8);
    };
    // Values are picked to differ from what a fresh session has, such as exclusive mode 2 against
    // 1 or record length 8 against 16; an equal value would pass without any reaction.
    return {
        { "exclusive mode through control 22", standard, keys::exclusiveColumnMode, settings::PropertyValue (2),
          [] (ReactionRig& s) {
              EXPECT_EQ (s.rig.session->getExclusiveMode(), 2);
              // The same mode must also be readable through the control, not just from the
              // session's getter.
              EXPECT_EQ (pack_testing::readSessionControl (*s.rig.centre, Session::exclusiveModeControl).getInteger(), 2);
              EXPECT_TRUE (s.rig.windows.alerts.empty());
          } },
        { "exclusive mode 3 in the video edition warns as control 22 does", session_rig::videoEdition (false), keys::exclusiveColumnMode,
          settings::PropertyValue (3),
          [] (ReactionRig& s) {
              // The mode is taken at once, while the warning arrives through the message queue and
              // has to be pumped for.
              EXPECT_EQ (s.rig.session->getExclusiveMode(), 3);
              EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return s.rig.windows.alerts.size() == 1; }));
          } },
        { "one-shot retrigger reaches every pad", standard, keys::oneShotRetriggerMode, settings::PropertyValue (true),
          [] (ReactionRig& s) { EXPECT_TRUE (s.everyLoopPad ([] (Pad& p) { return p.isRetrigger(); })); } },
        { "MIDI velocity reaches every pad", standard, keys::midiVelocityEnabled, settings::PropertyValue (true),
          [] (ReactionRig& s) { EXPECT_TRUE (s.everyLoopPad ([] (Pad& p) { return p.isVelocitySensitive(); })); } },
        { "focus on play reaches every pad", standard, keys::focusPadOnPlay, settings::PropertyValue (true),
          [] (ReactionRig& s) { EXPECT_TRUE (s.everyLoopPad ([] (Pad& p) { return p.isFocusOnPress(); })); } },
        { "clock beats 1 accents every 8", standard, keys::masterClockNumBeats, settings::PropertyValue (1), accentIs (8) },
        { "clock beats 0 accents every 6", standard, keys::masterClockNumBeats, settings::PropertyValue (0), accentIs (6), accentsEvery8First },
        { "clock beats 2 accents every 6", standard, keys::masterClockNumBeats, settings::PropertyValue (2), accentIs (6), accentsEvery8First },
        { "render threads reach the session processor", standard, keys::renderThreads, settings::PropertyValue (3),
          [] (ReactionRig& s) { EXPECT_EQ (s.rig.processor().getRenderThreadCount(), 3); } },
        { "render threads 0 follow the machine", standard, keys::renderThreads, settings::PropertyValue (0),
          [] (ReactionRig& s) {
              // The expected count depends on the machine, so it is asked for and not written as a
              // number.
              EXPECT_EQ (s.rig.processor().getRenderThreadCount(), quelbrane_engine::SessionAudioProcessor::defaultRenderThreadCount());
          },
          [] (ReactionRig& s) {
              // Moves the count to 2 first, so that the row's 0 is a real change of the setting.
              s.rig.settingsManager->setValue (keys::renderThreads, settings::PropertyValue (2));
              ASSERT_EQ (s.rig.processor().getRenderThreadCount(), 2);
          } },
        { "record length", standard, keys::recordLengthInBeats, settings::PropertyValue (8),
          [] (ReactionRig& s) { EXPECT_EQ (s.rig.session->getRecordLength(), 8); } },
        { "overdub is posted by the loop focused pad", standard, keys::recordOverdub, settings::PropertyValue (false),
          [] (ReactionRig& s) {
              EXPECT_FALSE (s.rig.session->isRecordLengthFromPad());
              EXPECT_FALSE (s.rig.parts.focusedPads[0]->lastOverdub.load());
              // Exactly one more than the baseline: the write posts to the pad once.
              EXPECT_EQ (s.rig.parts.focusedPads[0]->overdubPosts.load(), s.overdubPostsBefore + 1);
          } },
        { "overdub without a focused pad only sets the flag", standard, keys::recordOverdub, settings::PropertyValue (false),
          [] (ReactionRig& s) {
              // The row's precondition: with no focused pad there is nobody to post to, and the
              // flag must still change.
              EXPECT_EQ (s.rig.session->getFocusedPad (0), nullptr);
              EXPECT_FALSE (s.rig.session->isRecordLengthFromPad());
          },
          {}, false },
        { "host sync in the plug-in build, posted as control 25", session_rig::pluginBuild(), keys::syncWithHost, settings::PropertyValue (true),
          [] (ReactionRig& s) {
              EXPECT_TRUE (s.rig.processor().isHostClockSynced());
              // Only the last state is compared, so posts made before the write do not matter.
              const auto posts = s.posted (Session::pluginHostSyncControl);
              ASSERT_FALSE (posts.empty());
              EXPECT_TRUE (posts.back().getLogic());
          } },
        { "host sync outside the plug-in build does nothing", standard, keys::syncWithHost, settings::PropertyValue (true),
          [] (ReactionRig& s) {
              EXPECT_FALSE (s.rig.processor().isHostClockSynced());
              EXPECT_TRUE (s.posted (Session::pluginHostSyncControl).empty());
          } },
        { "ADSR snap refreshes the pads' envelope steps", standard, keys::adsrEditSnap, settings::PropertyValue (4),
          [] (ReactionRig& s) {
              auto* pad = s.loadedPad;
              ASSERT_NE (pad, nullptr);
              // The expected step uses the row's snap value 4, the 120 bpm set in the first step
              // and the length of the loaded media; the tempo must stay the same in both places.
              EXPECT_DOUBLE_EQ (pad->getEnvelopeStep(), Pad::envelopeStepFor (4, 120.0, pad->getMediaDurationMs()));
          },
          [] (ReactionRig& s) {
              // Media and tempo must be in place before the setting changes, because the step is
              // derived from both.
              s.loadedPad = s.rig.loadPadWav (2, 1, 0.25f);
              s.loadedPad->setMediaBpm (120.0);
          } },
        { "react to audio input is posted as control 33 once per change", standard, keys::reactToAudioInput, settings::PropertyValue (true),
          [] (ReactionRig& s) {
              EXPECT_TRUE (s.rig.session->getReactToAudioInput());
              s.rig.settingsManager->setValue (keys::reactToAudioInput, settings::PropertyValue (true));
              // Calls the listener directly, so the session sees the key again even if the manager
              // does not report an equal value. The single post then shows that the session itself
              // drops the repeat.
              s.rig.session->settingChanged (s.rig.settingsManager.get(), keys::reactToAudioInput);
              const auto posts = s.posted (Session::reactToAudioInputControl);
              ASSERT_EQ (posts.size(), 1u);
              EXPECT_TRUE (posts[0].getLogic());
          } },
        { "metronome sound", standard, keys::metronomeSound, settings::PropertyValue (3),
          [] (ReactionRig& s) { EXPECT_EQ (s.rig.processor().getMetronome()->getSoundSet(), 3); } },
        { "a key of the recorder's leaves the session alone", standard, keys::recordAudioFormat, settings::PropertyValue (3),
          [] (ReactionRig& s) {
              // The key arrived (the manager holds it), yet nothing the session reacts with
              // moved: the metronome's sound set stays 0 although the value is 3.
              EXPECT_EQ (s.rig.settingsManager->getValue (keys::recordAudioFormat).getInt(), 3);
              EXPECT_EQ (s.rig.session->getExclusiveMode(), 1);
              EXPECT_EQ (s.rig.session->getRecordLength(), 16);
              EXPECT_EQ (s.rig.processor().getMetronome()->getSoundSet(), 0);
              // Holds as soon as one pad has neither flag, which a write reaching every pad would
              // rule out.
              EXPECT_FALSE (s.everyLoopPad ([] (Pad& p) { return p.isRetrigger() || p.isVelocitySensitive(); }));
              EXPECT_TRUE (s.posted (Session::reactToAudioInputControl).empty());
              EXPECT_TRUE (s.posted (Session::pluginHostSyncControl).empty());
          } },
    };
}

// Instances are numbered by row, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P (Table, SessionSettingReactions, ::testing::ValuesIn (reactionCases()));

//==============================================================================
/** Renders blocks whose input holds a constant level on both channels. */
void renderSessionMeterInput (SessionTestRig& rig, float level, int blocks)
{
    for (int i = 0; i < blocks; ++i)
    {
        // Refilled for each block because processBlock writes its output into the same buffer;
        // otherwise the next input would be the last output.
        for (int c = 0; c < rig.buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (rig.buffer.getWritePointer (c), level, rig.buffer.getNumSamples());
        rig.midi.clear();
        rig.processor().processBlock (rig.buffer, rig.midi);
    }
}

TEST (SessionMeters, EachMeterIsPostedOncePerChangeNotOnEveryTick)
{
    ReactionRig setup (session_rig::standardSwitches(), true);
    auto& rig = setup.rig;
    rig.prepare (512);
    // The pad gives the two master meters a level, while the filled input gives the input meter
    // its own.
    rig.loadConstantPad (0, 0, 0.5f)->start (false);
    renderSessionMeterInput (rig, 0.25f, 40);

    const int meters[] { Session::inputVuMeterControl, Session::masterVuMeterLeftControl, Session::masterVuMeterRightControl };
    // In the same order as meters, with -1 reading the input. No block is rendered between here
    // and the ticks, so the posted values can be compared exactly.
    const double levels[] { rig.processor().getInputLevel (-1), rig.processor().getOutputLevel (0), rig.processor().getOutputLevel (1) };
    for (const double level : levels)
        ASSERT_GT (level, 0.0);

    // Ten periods of 33 ms, 330 ms in all, with unchanged levels.
    rig.advanceTimers (10 * sessionMeterIntervalMs);
    for (int i = 0; i < 3; ++i)
    {
        const auto posts = setup.posted (meters[i]);
        ASSERT_EQ (posts.size(), 1u) << meters[i] << ": a level that stays is posted once over ten ticks";
        EXPECT_DOUBLE_EQ (posts[0].getNormal(), levels[i]);
    }

    renderSessionMeterInput (rig, 0.75f, 40);
    // Without a different level there would be no second post to expect.
    ASSERT_NE (rig.processor().getInputLevel (-1), levels[0]);
    rig.advanceTimers (3 * sessionMeterIntervalMs);
    const auto inputPosts = setup.posted (Session::inputVuMeterControl);
    // One post from the first ten ticks plus one from these three, as the log keeps both.
    ASSERT_EQ (inputPosts.size(), 2u) << "the change is posted once";
    EXPECT_DOUBLE_EQ (inputPosts[1].getNormal(), rig.processor().getInputLevel (-1));
}
} // namespace session_setting_reactions_test
