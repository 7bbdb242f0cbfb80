/*
 * Checks the session's own controls from both ends: commands are sent through the control centre,
 * and the outcome is read from the session, the parts behind it, the stored pack or setting, and
 * the states posted back. A command can be accepted while its value is refused, in which case the
 * kept value is posted again so that the sender can correct its display. Posts and window requests
 * may arrive later through the message loop, so tests wait for or flush them before they count.
 * The last tests cover calls that come from other threads.
 */
#include "database/tests/CollectionTestSupport.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/session/tests/PackTestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using control::ControlAction;
using control::ControlValue;
using pack_testing::performSessionControl;
using pack_testing::readSessionControl;
using quelbrane_engine::Session;

namespace
{
// One expected control, compared field by field with the description the session gives. The type
// is one of the ControlValue type constants.
struct SessionControlRow
{
    int number;
    const char* name;
    const char* displayName;
    std::int32_t type;
    control::ControlDirection direction;
};

// The session's controls in the order they are registered (25 only in the plug-in, 26
// only outside it).
const std::vector<SessionControlRow> sessionControlTable {
    { 3, "SamplePackId", "Sample Pack Id", ControlValue::Integer, control::InOut },
    { 2, "SamplePackInappId", "Sample Pack InappId", ControlValue::String, control::InOut },
    { 4, "SamplePackName", "Sample Pack Name", ControlValue::String, control::Out },
    { 6, "SamplePackArtworkThumbPath", "", ControlValue::String, control::Out },
    { 5, "SamplePackArtworkPath", "", ControlValue::String, control::Out },
    { 7, "SamplePackResetBPM", "SamplePack Reset BPM", ControlValue::Trigger, control::In },
    { 8, "NewSamplePack", "New Sample Pack", ControlValue::String, control::In },
    { 9, "ShowPackDetails", "Show Pack Details", ControlValue::Trigger, control::In },
    { 10, "ColumnCount", "Column Count", ControlValue::Integer, control::Out },
    { 11, "RowCount", "Row Count", ControlValue::Integer, control::Out },
    { 12, "GridSize", "Grid Size", ControlValue::Integer, control::Out },
    { 13, "MasterVolume", "Master Volume", ControlValue::Normal, control::InOut },
    { 14, "MasterMute", "Master Mute", ControlValue::Logic, control::InOut },
    { 15, "QuantizeValue", "Quantize Value", ControlValue::Real, control::InOut },
    { 16, "QuantizeIndex", "Quantize Index", ControlValue::Integer, control::InOut },
    { 17, "DrumQuantizeValue", "Drum Quantize Value", ControlValue::Real, control::InOut },
    { 19, "InputVuMeter", "Input VuMeter", ControlValue::Normal, control::Out },
    { 20, "MasterVuMeterLeft", "Master VuMeter Left", ControlValue::Normal, control::Out },
    { 21, "MasterVuMeterRight", "Master VuMeter Right", ControlValue::Normal, control::Out },
    { 22, "ExclusiveMode", "Exclusive Columns Mode", ControlValue::Integer, control::InOut },
    { 23, "ShowPrefs", "Show Preference Window", ControlValue::Logic, control::InOut },
    { 24, "ShowStore", "Show Store", ControlValue::Logic, control::InOut },
    { 25, "PluginHostSync", "Plugin/Host Clock Sync", ControlValue::Logic, control::InOut },
    { 26, "AbletonLink", "Ableton Link", ControlValue::Logic, control::InOut },
    { 27, "StartStopAutopilot", "Start/Stop Autopilot", ControlValue::Logic, control::InOut },
    { 28, "NumAbletonLinkPeer", "Number of Ableton Link Peers", ControlValue::Integer, control::Out },
    { 30, "AllStop", "Stop All Pads (unquantized)", ControlValue::Trigger, control::In },
    { 29, "AllStop", "Stop All Pads (quantized)", ControlValue::Trigger, control::In },
    { 31, "Metronome", "Start/Stop Metronome", ControlValue::Logic, control::InOut },
    { 32, "GridViewIndex", "Grid View Index", ControlValue::Integer, control::InOut },
    { 33, "ReactToAudioInput", "React to Audio Input Features", ControlValue::Logic, control::InOut },
    { 34, "LightShow", "Start/Stop Light Show", ControlValue::Logic, control::InOut },
    { 35, "LightShowModel", "Light Show Model", ControlValue::Integer, control::InOut },
    { 36, "AutopilotPattern", "Autopilot Pattern", ControlValue::Integer, control::InOut },
};

/** A loaded 4 x 4 pack (quantize 4 beats, drum quantize 0.25, 128 bpm). */
std::int64_t loadSmallControlPack (session_rig::SessionTestRig& rig)
{
    const auto made = pack_testing::makeFilledPack (rig, "Controls", 4, 4, 128.0, 0);
    // The pack is loaded through the session, so the tempo, the quantise values and the grid come
    // from its stored row, and the returned id lets a test read that row again.
    rig.session->loadSamplePack (made.packId);
    return made.packId;
}

// Reads the database row rather than the session, so a value that was changed in memory but not
// written shows up. The column name goes into the SQL text as it stands and must be a column of
// samplePacks.
double storedPackValue (std::int64_t packId, const char* column)
{
    return collection_testing::queryValue (pack_testing::packDatabase(),
                                           "SELECT " + juce::String (column) + " FROM samplePacks WHERE id = " + juce::String (packId))
        .getDoubleValue();
}
} // namespace

TEST (SessionControls, TableMatchesTheControlsOfEachBuild)
{
    for (const bool plugin : { false, true })
    {
        session_rig::SessionTestRig rig (plugin ? session_rig::pluginBuild() : session_rig::standardSwitches());
        std::vector<SessionControlRow> expected;
        // The plug-in leaves out number 26 and the program number 25, so either build has 33 of
        // the 34 rows.
        for (const auto& row : sessionControlTable)
            if (row.number != (plugin ? 26 : 25))
                expected.push_back (row);

        // Fatal on purpose: the loop below uses the session's count as an index into the expected
        // rows.
        ASSERT_EQ (rig.session->getNumControls(), static_cast<int> (expected.size())) << plugin;
        for (int i = 0; i < rig.session->getNumControls(); ++i)
        {
            control::ControlDescription description;
            ASSERT_TRUE (rig.session->getControlDescription (i, description));
            // Rows are matched by position, so the registration order is tested as well, including
            // places where it departs from the numbers, such as 30 before 29.
            const auto& row = expected[static_cast<std::size_t> (i)];
            EXPECT_EQ (description.address.getFamily().getValue(), 1);
            EXPECT_EQ (description.address.getInstance().getValue(), 1);
            EXPECT_EQ (description.address.getNumber().getValue(), row.number) << row.name;
            EXPECT_EQ (description.name, row.name) << row.number;
            EXPECT_EQ (description.description, row.displayName) << row.number;
            EXPECT_EQ (description.valueType, row.type) << row.number;
            EXPECT_EQ (description.direction, row.direction) << row.number;
            EXPECT_EQ (description.category, "Session") << row.number;
        }
    }
}

TEST (SessionControls, WithoutAPackTheGettersGiveTheEmptyValues)
{
    session_rig::SessionTestRig rig;
    auto& centre = *rig.centre;
    EXPECT_EQ (readSessionControl (centre, Session::samplePackIdControl).getInteger(), -1);
    EXPECT_EQ (readSessionControl (centre, Session::columnCountControl).getInteger(), 0);
    EXPECT_EQ (readSessionControl (centre, Session::rowCountControl).getInteger(), 0);
    EXPECT_EQ (readSessionControl (centre, Session::gridSizeControl).getInteger(), 0);
    // The quantise values are not empty without a pack: they read as the defaults of 4 beats for
    // loops and 0.125 for drums.
    EXPECT_DOUBLE_EQ (readSessionControl (centre, Session::quantizeValueControl).getReal(), 4.0);
    EXPECT_DOUBLE_EQ (readSessionControl (centre, Session::drumQuantizeValueControl).getReal(), 0.125);
    // 4 beats is the sixth entry of the index list.
    EXPECT_EQ (readSessionControl (centre, Session::quantizeIndexControl).getInteger(), 5);
    EXPECT_EQ (readSessionControl (centre, Session::samplePackNameControl).getString(), "BROWSE PACKS");

    // Without a pack a quantise is not taken.
    pack_testing::SessionStateLog log (centre);
    // The command itself succeeds although the value is refused. The answer is the post of the
    // kept 4 beats, which is what the log has to show.
    ASSERT_TRUE (performSessionControl (centre, Session::quantizeValueControl, ControlAction (ControlAction::SetReal, ControlValue::real (1.0))));
    ASSERT_TRUE (log.waitFor (Session::quantizeValueControl, 1));
    EXPECT_DOUBLE_EQ (log.last (Session::quantizeValueControl).getReal(), 4.0);
}

TEST (SessionControls, QuantizeValueTakesTheTableRangeAndNoneAndWritesThePack)
{
    struct Case
    {
        double value;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // From 4 beats; each case starts from the previous one's result.
    const std::vector<Case> cases { { 0.03, 4.0 }, { 0.0, 0.0 }, { 0.0625, 0.0625 }, { 64.0, 64.0 }, { 65.0, 64.0 },
                                    { 3.0, 3.0 },  { -1.0, 3.0 }, { nan, 3.0 },        { 8.0, 8.0 } };
    session_rig::SessionTestRig rig;
    const auto packId = loadSmallControlPack (rig);
    pack_testing::SessionStateLog log (*rig.centre);
    for (const auto& c : cases)
    {
        // Counting the posts first makes the wait below look at new ones only. 64 and 65 both
        // expect 64, so an older post could otherwise stand in for the missing answer.
        const auto before = log.of (Session::quantizeValueControl).size();
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::quantizeValueControl, ControlAction (ControlAction::SetReal, ControlValue::real (c.value))));
        // Posted back, also when the value is not taken.
        EXPECT_TRUE (log.waitForNew (Session::quantizeValueControl, before, [&] (const ControlValue& v) { return v.getReal() == c.expected; }))
            << c.value;
        EXPECT_DOUBLE_EQ (rig.session->getQuantize(), c.expected) << c.value;
        // A refused value must leave the stored row alone too, so the database is compared in
        // every case.
        EXPECT_DOUBLE_EQ (storedPackValue (packId, "quantize"), c.expected) << c.value;
    }

    // The drum quantise follows the same rule and is stored in its own column.
    // Each drum quantise command makes every loop pad post its quantise again: pad (3, 9)
    // (family 9, instance 10) stands for them.
    const auto padQuantizePosts = [&log] { return log.ofAddress (9, 10, quelbrane_engine::Pad::quantizeValueControl).size(); };
    std::size_t commands = 0;
    // 100 lies outside the range and keeps 0.5, and it still counts as a command that makes the
    // loop pads post.
    for (const auto& [value, expected] : std::vector<std::pair<double, double>> { { 0.5, 0.5 }, { 100.0, 0.5 }, { 0.0, 0.0 } })
    {
        ++commands;
        const auto before = log.of (Session::drumQuantizeValueControl).size();
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::drumQuantizeValueControl, ControlAction (ControlAction::SetReal, ControlValue::real (value))));
        EXPECT_TRUE (log.waitForNew (Session::drumQuantizeValueControl, before, [e = expected] (const ControlValue& v) { return v.getReal() == e; }))
            << value;
        EXPECT_DOUBLE_EQ (rig.session->getDrumQuantize(), expected) << value;
        EXPECT_DOUBLE_EQ (storedPackValue (packId, "drumQuantize"), expected) << value;
        // The number of commands grows with each case, so by the third at least three posts of the
        // pad are needed. Posts from earlier cases alone do not satisfy the wait.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return padQuantizePosts() >= commands; })) << value;
    }
}

// An index outside 0..8 is clamped, unlike a quantise value out of range, which is refused: 12
// selects entry 8, 32 beats, and -4 selects entry 0, no quantise.
TEST (SessionControls, QuantizeIndexSelectsFromTheNineEntryList)
{
    struct Case
    {
        int index;
        double beats;
        int readBack;
    };
    const std::vector<Case> cases { { 5, 4.0, 5 }, { 12, 32.0, 8 }, { 1, 0.125, 1 }, { -4, 0.0, 0 }, { 6, 8.0, 6 }, { 4, 1.0, 4 } };
    session_rig::SessionTestRig rig;
    loadSmallControlPack (rig);
    // Index 0 therefore has two meanings when read: no quantise, or a value the list does not
    // hold. Code that needs the difference has to read the quantise value.
    ASSERT_TRUE (performSessionControl (*rig.centre, Session::quantizeValueControl, ControlAction (ControlAction::SetReal, ControlValue::real (2.0))));
    // 2 beats is not in the list: the index reads 0.
    EXPECT_EQ (readSessionControl (*rig.centre, Session::quantizeIndexControl).getInteger(), 0);
    for (const auto& c : cases)
    {
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::quantizeIndexControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (c.index))));
        EXPECT_DOUBLE_EQ (rig.session->getQuantize(), c.beats) << c.index;
        EXPECT_EQ (readSessionControl (*rig.centre, Session::quantizeIndexControl).getInteger(), c.readBack) << c.index;
    }
}

TEST (SessionControls, GridViewIndexAndExclusiveModeTakeTheirRange)
{
    session_rig::SessionTestRig rig;
    // The view index wraps by whether the number is odd or even, without regard to its sign: -3
    // gives 1, where a plain C++ remainder would give -1, and 4 and -2 both give 0.
    for (const auto& [value, expected] : std::vector<std::pair<int, int>> { { -3, 1 }, { 4, 0 }, { 1, 1 }, { -2, 0 }, { 7, 1 } })
    {
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::gridViewIndexControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (value))));
        EXPECT_EQ (rig.session->getGridViewIndex(), expected) << value;
    }
    // The exclusive mode is clamped to 0..3 instead: 9 becomes 3 and -5 becomes 0.
    for (const auto& [value, expected] : std::vector<std::pair<int, int>> { { 0, 0 }, { 3, 3 }, { 2, 2 }, { 9, 3 }, { -5, 0 } })
    {
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::exclusiveModeControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (value))));
        EXPECT_EQ (rig.session->getExclusiveMode(), expected) << value;
    }
    // No warning outside the video edition.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (rig.windows.alerts.empty());
}

TEST (SessionControls, VideoEditionWarnsOncePerChangeToNonExclusiveAfterStartUp)
{
    session_rig::SessionTestRig::Options options;
    // The stored mode is already 3 when the session starts: no warning for it.
    options.beforeSession = [] (session_rig::SessionTestRig& rig) {
        rig.settingsManager->setValue (quelbrane_engine::engine_settings::exclusiveColumnMode, settings::PropertyValue (3));
    };
    session_rig::SessionTestRig rig (session_rig::videoEdition (true), options);
    EXPECT_EQ (rig.session->getExclusiveMode(), 3);
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (rig.windows.alerts.empty());

    // Starting from 3, the first 3 changes nothing and 1 gives no warning. The step from 1 to 3
    // gives the one warning, the repeated 3 gives none, and neither does 0.
    for (const int mode : { 3, 1, 3, 3, 0 })
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::exclusiveModeControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (mode))));
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_EQ (rig.windows.alerts.size(), 1u);
    EXPECT_EQ (rig.windows.alerts[0].kind, quelbrane_engine::SessionWindows::AlertKind::warning);
    EXPECT_EQ (rig.windows.alerts[0].title, "Warning");
    EXPECT_EQ (rig.windows.alerts[0].text, "Video is not compatible with non-exclusive column mode.");
    EXPECT_EQ (rig.session->getExclusiveMode(), 0);
}

TEST (SessionControls, APadMediaFoundUnreadableOnceLoadingIsAWarningNamingThePadAndTheError)
{
    session_rig::SessionTestRig rig;
    quelbrane_testing::TempFolder temp;
    // The file exists and has an audio extension but holds plain text, so the failure appears when
    // the loader opens it and not when the path is given.
    const auto broken = temp.file ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText (juce::String::repeatedString ("not a sound ", 80)));
    auto* pad = rig.session->getPad (2, 4);
    ASSERT_NE (pad, nullptr);
    pad->loadMedia (broken.getFullPathName());
    // Loading goes on in the background and its result comes back through the message loop, so the
    // test pumps messages, with a generous limit, until the alert is there.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig.windows.alerts.empty(); }, 20000));
    ASSERT_EQ (rig.windows.alerts.size(), 1u);
    EXPECT_EQ (rig.windows.alerts[0].kind, quelbrane_engine::SessionWindows::AlertKind::warning);
    EXPECT_EQ (rig.windows.alerts[0].title, "Media not loaded");
    // The pad is named by column and row counted from one, so position (2, 4) reads "Pad 3-5", and
    // the file appears by its name without the folder.
    EXPECT_EQ (rig.windows.alerts[0].text, "Pad 3-5, broken.wav: Unknown Format");
    EXPECT_FALSE (pad->hasMedia());
}

TEST (SessionControls, StoreOpensInTheProgramAndIsANoticeInThePlugin)
{
    {
        // Each half has its own rig, so the counts of openings and alerts begin at zero for both
        // builds.
        session_rig::SessionTestRig rig;
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::showStoreControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
        EXPECT_EQ (rig.windows.storeOpenings, 1);
        // The control reads back true after opening, which is how a controller's button can follow
        // the window.
        EXPECT_TRUE (readSessionControl (*rig.centre, Session::showStoreControl).getLogic());
        // An item while the store is open goes to it; the store closes on false.
        rig.session->showStoreItem (7);
        EXPECT_EQ (rig.windows.storeItems, std::vector<int> { 7 });
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::showStoreControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (false))));
        EXPECT_EQ (rig.windows.storeClosings, 1);
        EXPECT_FALSE (readSessionControl (*rig.centre, Session::showStoreControl).getLogic());
        // An item while it is closed opens it first.
        rig.session->showStoreItem (3);
        EXPECT_EQ (rig.windows.storeOpenings, 2);
        // For an item asked for while the store is closed, only the opening is recorded; the list
        // of items handed to the store still holds just the 7.
        EXPECT_EQ (rig.windows.storeItems, std::vector<int> { 7 });
        EXPECT_TRUE (rig.windows.alerts.empty());
    }
    {
        session_rig::SessionTestRig rig (session_rig::pluginBuild());
        // The plug-in accepts the command but opens nothing, and the control stays false so that a
        // controller does not show an open store.
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::showStoreControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
        EXPECT_EQ (rig.windows.storeOpenings, 0);
        EXPECT_FALSE (readSessionControl (*rig.centre, Session::showStoreControl).getLogic());
        ASSERT_EQ (rig.windows.alerts.size(), 1u);
        EXPECT_EQ (rig.windows.alerts[0].kind, quelbrane_engine::SessionWindows::AlertKind::information);
        EXPECT_EQ (rig.windows.alerts[0].title, "Launch Quelbrane Test application to access the Store");
        EXPECT_EQ (rig.windows.alerts[0].text, "The In-App Store is only accessible from the main Quelbrane Test application.");
        EXPECT_EQ (rig.windows.alerts[0].button, "");
    }
}

TEST (SessionControls, WindowRequestsFromOtherThreadsAreCarriedOutOnTheMessageThread)
{
    session_rig::SessionTestRig rig;
    const auto packId = loadSmallControlPack (rig);
    std::atomic<bool> sent { false };
    std::thread controller ([&] {
        performSessionControl (*rig.centre, Session::showPrefsControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true)));
        performSessionControl (*rig.centre, Session::showStoreControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true)));
        performSessionControl (*rig.centre, Session::showPackDetailsControl, ControlAction (ControlAction::Trigger));
        sent = true;
    });
    // The join blocks the message thread, so no message is handled between the commands and the
    // checks below. Anything already recorded there would have been done on the controller's
    // thread.
    controller.join();
    ASSERT_TRUE (sent.load());
    // Nothing happened on the controller's thread.
    EXPECT_TRUE (rig.windows.preferencesRequests.empty());
    EXPECT_EQ (rig.windows.storeOpenings, 0);
    EXPECT_TRUE (rig.parts.collection->detailsShown.isEmpty());

    // Pack details were requested last, so the wait is for that request, and the two earlier ones
    // are expected to be done by then.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig.parts.collection->detailsShown.isEmpty(); }));
    EXPECT_EQ (rig.windows.preferencesRequests, std::vector<bool> { true });
    EXPECT_TRUE (readSessionControl (*rig.centre, Session::showPrefsControl).getLogic());
    EXPECT_EQ (rig.windows.storeOpenings, 1);
    // The collection is given the id of the loaded pack as text.
    EXPECT_EQ (rig.parts.collection->detailsShown, juce::StringArray (juce::String (packId)));
}

TEST (SessionControls, PackDetailsNeedAPack)
{
    session_rig::SessionTestRig rig;
    // Without a pack the command is still accepted but has no effect. The flush gives a posted
    // request the chance to show itself before the list is checked.
    ASSERT_TRUE (performSessionControl (*rig.centre, Session::showPackDetailsControl, ControlAction (ControlAction::Trigger)));
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (rig.parts.collection->detailsShown.isEmpty());
}

TEST (SessionControls, StringOutputsPostOnlyChangesButEmptyTextEveryTime)
{
    session_rig::SessionTestRig rig;
    pack_testing::SessionStateLog log (*rig.centre);
    // Seven calls give five posts: the second "First" and the second "Second" are dropped as
    // unchanged, both empty texts go out, and the last "First" counts as a change from "Second".
    for (const auto* text : { "First", "First", "", "", "Second", "Second", "First" })
        rig.session->setStringOutput (Session::artworkPathControl, text);
    ASSERT_TRUE (log.waitFor (Session::artworkPathControl, 5));
    // The wait ends once the fifth post is there; the flush lets a post too many arrive, which the
    // comparison of the whole list would then show.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    juce::StringArray posted;
    for (const auto& value : log.of (Session::artworkPathControl))
        posted.add (value.getString());
    EXPECT_EQ (posted, juce::StringArray ({ "First", "", "", "Second", "First" }));
}

TEST (SessionControls, ClockMetronomeAutopilotAndAudioInputControls)
{
    session_rig::SessionTestRig rig;
    loadSmallControlPack (rig);
    auto& centre = *rig.centre;
    auto& beat = *rig.parts.beatController;
    pack_testing::SessionStateLog log (centre);

    // Reset BPM: the audio-input tempo goes off and the pack's tempo comes back.
    beat.audioInputBpm = true;
    beat.setTempo (90.0);
    ASSERT_TRUE (performSessionControl (centre, Session::resetBpmControl, ControlAction (ControlAction::Trigger)));
    EXPECT_FALSE (beat.isAudioInputBpm());
    EXPECT_DOUBLE_EQ (beat.lastTempo.load(), 128.0);

    // Metronome on and off, each read back and posted.
    for (const bool on : { true, false })
    {
        ASSERT_TRUE (performSessionControl (centre, Session::metronomeControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (on))));
        EXPECT_EQ (rig.processor().getMetronome()->isEnabled(), on);
        EXPECT_EQ (readSessionControl (centre, Session::metronomeControl).getLogic(), on);
    }
    ASSERT_TRUE (log.waitFor (Session::metronomeControl, 2));
    // The first two posts are read in order, so on must be reported before off and not just the
    // final state.
    EXPECT_TRUE (log.of (Session::metronomeControl)[0].getLogic());
    EXPECT_FALSE (log.of (Session::metronomeControl)[1].getLogic());

    // Autopilot start and stop reach the autopilot.
    for (const bool on : { true, false })
        ASSERT_TRUE (performSessionControl (centre, Session::autopilotControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (on))));
    // The rig's default autopilot records the requests it is given, so this shows that both
    // commands were passed on, in order, without a run taking place.
    EXPECT_EQ (rig.parts.autopilot->runRequests, (std::vector<bool> { true, false }));
    ASSERT_TRUE (log.waitFor (Session::autopilotControl, 2));

    // React to audio input: stored, written to the setting and posted once per change.
    for (const bool on : { true, true, false })
        ASSERT_TRUE (performSessionControl (centre, Session::reactToAudioInputControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (on))));
    EXPECT_FALSE (rig.session->getReactToAudioInput());
    EXPECT_FALSE (rig.settingsManager->getValue (quelbrane_engine::engine_settings::reactToAudioInput).getBool());
    ASSERT_TRUE (log.waitFor (Session::reactToAudioInputControl, 2));
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (log.of (Session::reactToAudioInputControl).size(), 2u);

    // Ableton Link (outside the plug-in) posts the processor's state read back: the rig's
    // processor has no Link wrapper, so it stays off.
    ASSERT_TRUE (performSessionControl (centre, Session::abletonLinkControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
    ASSERT_TRUE (log.waitFor (Session::abletonLinkControl, 1));
    // The post carries what the processor reports, not what was asked for: true was sent, yet both
    // the post and the control read off.
    EXPECT_EQ (log.last (Session::abletonLinkControl).getLogic(), rig.processor().isLinkEnabled());
    EXPECT_FALSE (readSessionControl (centre, Session::abletonLinkControl).getLogic());
}

TEST (SessionControls, MasterVolumeAndMuteReachTheProcessor)
{
    session_rig::SessionTestRig rig;
    auto& centre = *rig.centre;
    pack_testing::SessionStateLog log (centre);
    // One command is followed along its whole way: the processor holds the volume, the control
    // reads it back and the post reports it.
    ASSERT_TRUE (performSessionControl (centre, Session::masterVolumeControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.25))));
    EXPECT_FLOAT_EQ (rig.processor().getMasterVolume(), 0.25f);
    EXPECT_NEAR (readSessionControl (centre, Session::masterVolumeControl).getNormal(), 0.25, 1.0e-6);
    ASSERT_TRUE (log.waitFor (Session::masterVolumeControl, 1));
    EXPECT_NEAR (log.last (Session::masterVolumeControl).getNormal(), 0.25, 1.0e-6);

    // Sending true twice must leave the mute on. The control sets a state and does not toggle it.
    for (const bool on : { true, true, false })
    {
        ASSERT_TRUE (performSessionControl (centre, Session::masterMuteControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (on))));
        EXPECT_EQ (rig.processor().isMasterMuted(), on);
        EXPECT_EQ (readSessionControl (centre, Session::masterMuteControl).getLogic(), on);
    }
}

TEST (SessionControls, LinkPeersMessageAndTempoParameterReactions)
{
    session_rig::SessionTestRig rig;
    auto& beat = *rig.parts.beatController;
    pack_testing::SessionStateLog log (*rig.centre);
    beat.audioInputBpm = true;

    // No peers leave the audio-input tempo on; a peer switches it off.
    rig.session->handleMessage (quelbrane_engine::SessionCountMessage (Session::linkPeersMessage, 0));
    EXPECT_TRUE (beat.isAudioInputBpm());
    rig.session->handleMessage (quelbrane_engine::SessionCountMessage (Session::linkPeersMessage, 2));
    EXPECT_FALSE (beat.isAudioInputBpm());
    EXPECT_EQ (readSessionControl (*rig.centre, Session::linkPeersControl).getInteger(), 2);
    ASSERT_TRUE (log.waitFor (Session::linkPeersControl, 2));
    EXPECT_EQ (log.last (Session::linkPeersControl).getInteger(), 2);

    // The tempo parameter sets the beat clock to value x 999.99.
    auto& processor = rig.processor();
    // The callback is given a parameter's index while the tests know its id, so the index is
    // looked up first.
    for (int index = 0; index < quelbrane_engine::SessionParameters::numParameters; ++index)
        if (processor.getParameterId (index) == quelbrane_engine::SessionParameters::targetBpm)
            rig.session->audioProcessorParameterChanged (&processor, index, 0.125f);
    // The parameter runs from 0 to 1, so 0.125 stands for about 125 bpm (124.99875).
    EXPECT_NEAR (beat.lastTempo.load(), 0.125 * 999.99, 1.0e-3);

    // The master volume parameter posts the volume read back.
    processor.setMasterVolume (0.5f);
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    const auto before = log.of (Session::masterVolumeControl).size();
    for (int index = 0; index < quelbrane_engine::SessionParameters::numParameters; ++index)
        if (processor.getParameterId (index) == quelbrane_engine::SessionParameters::volume)
            rig.session->audioProcessorParameterChanged (&processor, index, 0.5f);
    EXPECT_TRUE (log.waitForNew (Session::masterVolumeControl, before, [] (const ControlValue& v) { return std::abs (v.getNormal() - 0.5) < 1.0e-6; }));
}


// Host automation reaches the session on the audio thread: the volume and tempo parameters
// are answered there without allocating.
TEST (SessionControls, ProcessorParameterChangesOnTheAudioThreadDoNotAllocate)
{
    session_rig::SessionTestRig rig;
    auto& processor = rig.processor();
    // The indices are looked up here, before the counted part begins, and -1 shows a parameter
    // that was not found.
    int volumeIndex = -1, tempoIndex = -1;
    for (int index = 0; index < quelbrane_engine::SessionParameters::numParameters; ++index)
    {
        if (processor.getParameterId (index) == quelbrane_engine::SessionParameters::volume)
            volumeIndex = index;
        if (processor.getParameterId (index) == quelbrane_engine::SessionParameters::targetBpm)
            tempoIndex = index;
    }
    ASSERT_GE (volumeIndex, 0);
    ASSERT_GE (tempoIndex, 0);
    // Starts at -1 so that the check for zero cannot pass unless the thread has really stored its
    // count.
    long allocations = -1;
    std::thread audio ([&] {
        // Marks this thread as a realtime one while the calls are made, in place of a real audio
        // callback.
        const core::ScopedRealtimeThread realtime;
        // The counter is created on the audio thread after its start, so the cost of creating the
        // thread is left out.
        const quelbrane_testing::AllocationCounter counter;
        // A hundred rounds also catch an allocation that comes only now and then, such as a queue
        // or list that grows after several posts.
        for (int i = 0; i < 100; ++i)
        {
            rig.session->audioProcessorParameterChanged (&processor, volumeIndex, 0.5f);
            rig.session->audioProcessorParameterChanged (&processor, tempoIndex, 0.12f);
        }
        allocations = counter.count();
    });
    // Joining first makes the count and the last tempo complete before they are read here.
    audio.join();
    EXPECT_EQ (allocations, 0);
    // Shows that the calls did their work and were not just skipped: 0.12 gives about 120 bpm on
    // the beat controller.
    EXPECT_NEAR (rig.parts.beatController->lastTempo.load(), 0.12f * 999.99, 1.0e-3);
}
