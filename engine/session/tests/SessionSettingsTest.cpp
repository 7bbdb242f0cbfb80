/*
 * Checks how a session and its settings keep in step: values stored before it exists, values
 * changed while it runs, and a record length that the session writes back itself. Each test builds
 * its own rig and reads the session, the processor or the rig's parts straight after the write.
 * The remaining tests reach the session by other ways: a processor parameter, reports of missing
 * files and link peer counts. Only the missing-file test pumps messages itself, because its alert
 * is shown later from the queue.
 */
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace session_settings_test
{
namespace keys = quelbrane_engine::engine_settings;
using session_rig::SessionTestRig;

// Needs nothing but the rig's settings manager, so it also works in the hook that runs before the
// session is made.
void setSetting (SessionTestRig& rig, int key, const settings::PropertyValue& value)
{
    rig.settingsManager->setValue (key, value);
}

// Gives up at the first pad that fails; the square grid lets one size serve columns and rows.
template <typename Predicate>
bool everyLoopPad (SessionTestRig& rig, Predicate&& predicate)
{
    const int n = rig.session->getFeatures().getGridSize();
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            if (! predicate (*rig.session->getPad (c, r)))
                return false;
    return true;
}

TEST (SessionSettings, TheStoredValuesReachTheSessionWhenItStartsListening)
{
    SessionTestRig::Options options;
    // The hook receives the rig as an argument because the local rig below is not constructed yet
    // when the lambda is written.
    options.beforeSession = [] (SessionTestRig& rig) {
        setSetting (rig, keys::exclusiveColumnMode, settings::PropertyValue (2));
        setSetting (rig, keys::recordLengthInBeats, settings::PropertyValue (8));
        setSetting (rig, keys::recordOverdub, settings::PropertyValue (false));
        setSetting (rig, keys::reactToAudioInput, settings::PropertyValue (true));
    };
    SessionTestRig rig (session_rig::standardSwitches(), options);
    auto& session = *rig.session;

    EXPECT_EQ (session.getExclusiveMode(), 2);
    EXPECT_EQ (session.getRecordLength(), 8);
    EXPECT_FALSE (session.isRecordLengthFromPad());
    EXPECT_FALSE (rig.parts.focusedPads[0]->lastOverdub.load());
    // Shows that the false above was really posted and is not just the value the pad began with.
    // The bound is a minimum, so the start may post more than once.
    EXPECT_GE (rig.parts.focusedPads[0]->overdubPosts.load(), 1);
    EXPECT_TRUE (session.getReactToAudioInput());
    EXPECT_TRUE (session.reactsToAudioInput());
}

TEST (SessionSettings, ChangesAreFollowedAndTheExclusiveModeIsKeptInRange)
{
    SessionTestRig rig;
    auto& session = *rig.session;

    struct ModeCase
    {
        int given, stored;
    };
    // Modes are held within 0 to 3. Going from 7 to -1 moves the stored mode from 3 to 0, so a
    // value out of range is clamped and not ignored.
    for (const auto& c : { ModeCase { 0, 0 }, ModeCase { 3, 3 }, ModeCase { 7, 3 }, ModeCase { -1, 0 }, ModeCase { 1, 1 } })
    {
        setSetting (rig, keys::exclusiveColumnMode, settings::PropertyValue (c.given));
        EXPECT_EQ (session.getExclusiveMode(), c.stored) << c.given;
    }

    // Switched off and on again, so the session's flag and the pad's are both seen to move in each
    // direction.
    setSetting (rig, keys::recordOverdub, settings::PropertyValue (false));
    EXPECT_FALSE (session.isRecordLengthFromPad());
    EXPECT_FALSE (rig.parts.focusedPads[0]->lastOverdub.load());
    setSetting (rig, keys::recordOverdub, settings::PropertyValue (true));
    EXPECT_TRUE (session.isRecordLengthFromPad());
    EXPECT_TRUE (rig.parts.focusedPads[0]->lastOverdub.load());

    setSetting (rig, keys::metronomeSound, settings::PropertyValue (2));
    EXPECT_EQ (rig.processor().getMetronome()->getSoundSet(), 2);

    setSetting (rig, keys::oneShotRetriggerMode, settings::PropertyValue (true));
    EXPECT_TRUE (everyLoopPad (rig, [] (quelbrane_engine::Pad& p) { return p.isRetrigger(); }));
    setSetting (rig, keys::midiVelocityEnabled, settings::PropertyValue (true));
    EXPECT_TRUE (everyLoopPad (rig, [] (quelbrane_engine::Pad& p) { return p.isVelocitySensitive(); }));
    setSetting (rig, keys::focusPadOnPlay, settings::PropertyValue (true));
    EXPECT_TRUE (everyLoopPad (rig, [] (quelbrane_engine::Pad& p) { return p.isFocusOnPress(); }));

    // The rig has the standard switches here, so the setting is stored but the processor must stay
    // unsynced.
    setSetting (rig, keys::syncWithHost, settings::PropertyValue (true));
    EXPECT_FALSE (rig.processor().isHostClockSynced()) << "host sync belongs to the plug-in build";
}

TEST (SessionSettings, HostSyncFollowsTheSettingInThePluginBuild)
{
    SessionTestRig rig (session_rig::pluginBuild());
    setSetting (rig, keys::syncWithHost, settings::PropertyValue (true));
    EXPECT_TRUE (rig.processor().isHostClockSynced());
    EXPECT_TRUE (rig.session->isHostClockSynced());
    // Turning the setting off must be followed too, not only turning it on.
    setSetting (rig, keys::syncWithHost, settings::PropertyValue (false));
    EXPECT_FALSE (rig.session->isHostClockSynced());
}

TEST (SessionSettings, TheRecordLengthIsWrittenToTheSettingAndReadBack)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    EXPECT_EQ (session.getRecordLength(), 16);

    // The session is the writer here: its setter must also store the value under the settings key.
    session.setRecordLength (32);
    EXPECT_EQ (session.getRecordLength(), 32);
    EXPECT_EQ (rig.settingsManager->getValue (keys::recordLengthInBeats).getInt(), 32);

    // The opposite direction: a later write to the setting replaces the length that the session
    // chose.
    setSetting (rig, keys::recordLengthInBeats, settings::PropertyValue (4));
    EXPECT_EQ (session.getRecordLength(), 4);
}

TEST (SessionSettings, ProcessorTempoChangesReachTheBeatController)
{
    SessionTestRig rig;
    auto& processor = rig.processor();
    // The parameter is normalised: 0.125 of 999.99 is 124.99875 bpm. The tolerance below leaves
    // room for float rounding.
    processor.setParameterValue (quelbrane_engine::SessionParameters::targetBpm, 0.125f, true);
    EXPECT_NEAR (rig.parts.beatController->lastTempo.load(), 0.125 * 999.99, 1.0e-3);
}

//==============================================================================
TEST (SessionMissingFiles, OneAlertListsEveryPathOnceAndTheListStartsAgain)
{
    SessionTestRig rig;
    auto& session = *rig.session;

    // All four reports come before any message is pumped, so they gather in one list. The repeated
    // a.wav is dropped, while A.wav stays because paths are compared with case.
    session.addMissingFile ("/music/a.wav");
    session.addMissingFile ("/music/b.wav");
    session.addMissingFile ("/music/a.wav");
    session.addMissingFile ("/music/A.wav");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig.alert.shown.empty(); }));
    // Delivers whatever is still queued before counting, so a second alert would have shown up by
    // now.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());

    ASSERT_EQ (rig.alert.shown.size(), 1u) << "later messages find the list empty and show nothing";
    EXPECT_EQ (rig.alert.shown[0], juce::StringArray ({ "/music/a.wav", "/music/b.wav", "/music/A.wav" }));

    // Reported before, yet listed again: showing the alert emptied the list, so duplicates are
    // only dropped within one alert.
    session.addMissingFile ("/music/a.wav");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rig.alert.shown.size() == 2; }));
    EXPECT_EQ (rig.alert.shown[1], juce::StringArray ({ "/music/a.wav" }));
}

TEST (SessionMessages, LinkPeersAreCountedAndSwitchOffTheInputTempo)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    // Set directly on the part; the session's answer below must reflect it.
    rig.parts.beatController->audioInputBpm = true;
    EXPECT_TRUE (session.isAudioInputBpmActive());

    // Messages are handed over directly, so no pumping is needed. A count of 0 must leave the
    // input tempo on.
    session.handleMessage (quelbrane_engine::SessionCountMessage (quelbrane_engine::Session::linkPeersMessage, 0));
    EXPECT_EQ (session.getLinkPeerCount(), 0);
    EXPECT_TRUE (rig.parts.beatController->audioInputBpm.load());

    // With peers present, the session itself switches the controller's flag off, which is why both
    // are read.
    session.handleMessage (quelbrane_engine::SessionCountMessage (quelbrane_engine::Session::linkPeersMessage, 2));
    EXPECT_EQ (session.getLinkPeerCount(), 2);
    EXPECT_FALSE (rig.parts.beatController->audioInputBpm.load());
    EXPECT_FALSE (session.isAudioInputBpmActive());
}
} // namespace session_settings_test
