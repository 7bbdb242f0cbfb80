/*
 * Tests the mixer channel inside a whole session: its controls, gain, equaliser, volume, mute,
 * solo, database row, colour, meter, teardown, threads and the stop of its pads. A change goes in
 * through the control centre, a setter, a host parameter or a row write, and is followed to the
 * group processors, the posted states, the listeners and the stored row. Posts, listener calls
 * from other threads and many saves arrive through the message loop, so tests pump it before they
 * count. ChannelRig and its log serve most tests; the last part renders audio and measures where
 * sound ends.
 */
#include "audio_engine/processors/VuMeterAudioProcessor.h"
#include "control/centre/ControlCenter.h"
#include "database/rows/SamplePackColumn.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/MeterPosition.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/tests/ColumnsPadSession.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/MixerChannel.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionServicesTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace mixer_channel_test
{
using control::ControlAction;
using control::ControlValue;
using quelbrane_engine::GroupAudioProcessor;
using quelbrane_engine::MixerChannel;

/** Counts the UPDATEs of one database row (each save of the column row is one). */
class ColumnRowSaves final : public sqlite_wrapper::Database::RowListener
{
public:
    // Registers on construction and unregisters in the destructor, so the counter covers exactly
    // its own lifetime. Tests create it after the attachment has settled when the saves caused by
    // attaching must not be counted.
    explicit ColumnRowSaves (std::int64_t id) : rowId (id)
    {
        pack_testing::packDatabase().addRowListener (samples::SamplePackColumn::tableName, rowId, this);
    }
    ~ColumnRowSaves() override { pack_testing::packDatabase().removeRowListener (samples::SamplePackColumn::tableName, rowId, this); }

    void rowChanged (int operation, const juce::String&, const juce::String&, int64_t) override
    {
        // Inserts and other operations on the row are passed over. The counter is atomic, so it
        // stays right if a row is written from another thread.
        if (operation == sqlite_wrapper::Database::operationUpdate)
            ++updates;
    }
    void rowDeleted (int, const juce::String&, const juce::String&, int64_t) override {}

    const std::int64_t rowId;
    std::atomic<int> updates { 0 };
};

/** Records the listener calls, each with the listener's own tag, in the order made. */
class ChannelCalls final : public MixerChannel::Listener
{
public:
    // The log is held by reference, which lets several listeners write into one vector and makes
    // the order between them visible. The vector has no lock, so the calls must come from one
    // thread, and it must outlive the listener.
    ChannelCalls (std::vector<std::string>& sharedLog, std::string listenerTag) : log (sharedLog), tag (std::move (listenerTag)) {}

    void volumeChanged (MixerChannel&, double volume) override { add ("volume", volume); }
    void soloChanged (MixerChannel&, bool solo) override { add ("solo", solo ? 1.0 : 0.0); }
    void muteChanged (MixerChannel&, bool muted) override { add ("mute", muted ? 1.0 : 0.0); }
    void muteParameterChanged (MixerChannel&, bool muted) override { add ("muteParameter", muted ? 1.0 : 0.0); }

    std::vector<std::string>& log;
    const std::string tag;
    bool onMessageThread = true;

private:
    void add (const char* what, double value)
    {
        // Once one call comes from another thread the flag stays false, so a single check at the
        // end of a test covers all calls before it.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        // Entries look like "a:volume=0.300": three decimals, so small float errors do not disturb
        // comparisons with exact strings.
        log.push_back (tag + ":" + what + "=" + juce::String (value, 3).toStdString());
    }
};

/** A whole session with its state log and column rows made in the sample database. */
struct ChannelRig
{
    // The session is prepared for audio before a test touches a channel, so rendering can start at
    // once.
    explicit ChannelRig (const program::FeatureSwitches& switches = session_rig::standardSwitches()) : rig (switches)
    {
        rig.prepare();
    }

    MixerChannel& channel (int column) { return *rig.session->getMixerChannel (column); }

    // Channels count from 0 and control instances from 1, so column 2's volume, control number 1,
    // is family 2, instance 3, sub-index 0, number 1.
    static control::ControlAddress address (int column, int number)
    {
        return control::ControlAddress (control::ControlFamily (2), control::ControlInstance (static_cast<std::uint8_t> (column + 1)),
                                        control::ControlSubIndex (0), control::ControlNumber (static_cast<std::uint16_t> (number)));
    }

    /** Performs the action through the control centre, as a controller would. */
    bool perform (int column, int number, const ControlAction& action)
    {
        return rig.centre->performAction (control::ControlCommand (address (column, number), action), rig.centre->getModifiers());
    }

    std::vector<ControlValue> posted (int column, int number) const { return log.ofAddress (2, column + 1, number); }

    /** Pumps until the column's control was posted count times, then a little more so late
        extra posts are seen too. */
    bool settle (int column, int number, std::size_t count)
    {
        // The count is a lower bound: the wait ends once that many posts are there. Tests that
        // forbid a further post check the exact size afterwards, which the extra pump makes
        // meaningful. That pump also runs after a timeout, and the result then is false.
        const bool reached = quelbrane_testing::pumpUntil ([&] { return posted (column, number).size() >= count; });
        quelbrane_testing::pumpFor (40);
        return reached;
    }

    /** A "samplePackColumns" row of a new pack session, with values set over the defaults. */
    /** Attaches the row, lets the attachment's posts and saves settle, and forgets them. */
    bool attachSettled (MixerChannel& target, std::int64_t rowId)
    {
        // A refused row returns before the log is cleared, so whatever was posted until then can
        // still be read.
        if (! target.attachRow (columnItem (rowId)))
            return false;
        quelbrane_testing::pumpFor (40);
        log.clear();
        return true;
    }

    // Every row gets a pack and a session of its own, named by a running number, so two rows made
    // for the same column do not share a session. Without values the update is skipped and the row
    // keeps what insertColumn wrote.
    std::int64_t makeColumnRow (int columnNo, const juce::NamedValueSet& values = {})
    {
        const auto packId = pack_testing::insertPack ("ChannelPack" + juce::String (++packs), 120.0);
        const auto sessionId = pack_testing::insertSession (packId, 4, 4, true);
        const auto id = pack_testing::insertColumn (sessionId, columnNo);
        if (! values.isEmpty())
            pack_testing::packDatabase().update (samples::SamplePackColumn::tableName, values, { { "id", juce::var ((juce::int64) id) } });
        return id;
    }

    static samples::Database::ItemPtr columnItem (std::int64_t id)
    {
        return pack_testing::packDatabase().getItem (samples::SamplePackColumn::tableName, id);
    }

    /** The value stored in the database now (read afresh). */
    static juce::var stored (std::int64_t id, const char* column) { return columnItem (id)->getValue (column); }

    // The log below is built on the rig's control centre, so the rig has to be declared first.
    // Members are destroyed in reverse order, which also takes the log down before the centre it
    // refers to.
    session_rig::SessionTestRig rig;
    pack_testing::SessionStateLog log { *rig.centre };
    int packs = 0;
};

//==============================================================================
struct ExpectedControl
{
    // One row of the expected control table. The ranged flag is set for the gain alone, whose
    // limits are checked as well.
    int number;
    const char* name;
    const char* shown;
    std::int32_t type;
    control::ControlDirection direction;
    bool ranged;
};

// The index passed to getControlDescription is the place in the registration order, not the
// control number: mute has number 6 but comes third, and the colour, number 11, comes before the
// stop, number 10. Two columns are checked because the instance in the address must follow the
// column.
TEST (MixerChannelControls, RegistersElevenControlsInTheirOrder)
{
    ChannelRig setup;
    const ExpectedControl table[] {
        { 1, "ColumnVolume", "Column Volume", ControlValue::Normal, control::InOut, false },
        { 2, "ColumnGain", "Column Gain", ControlValue::Real, control::InOut, true },
        { 6, "ColumnMute", "Column Mute", ControlValue::Logic, control::InOut, false },
        { 3, "ColumnEqBass", "Column Eq Bass", ControlValue::Normal, control::InOut, false },
        { 4, "ColumnEqMid", "Column Eq Mid", ControlValue::Normal, control::InOut, false },
        { 5, "ColumnEqTreb", "Column Eq Treb", ControlValue::Normal, control::InOut, false },
        { 7, "ColumnSolo", "Column Solo", ControlValue::Logic, control::InOut, false },
        { 8, "ColumnVuMeter", "Column VuMeter", ControlValue::Normal, control::Out, false },
        { 9, "BiFilter", "BiFilter", ControlValue::Normal, control::InOut, false },
        { 11, "ColorId", "Color Id", ControlValue::Integer, control::InOut, false },
        { 10, "StopPads", "Stop all pads in column", ControlValue::Trigger, control::In, false },
    };

    for (const int column : { 0, 7 })
    {
        auto& channel = setup.channel (column);
        ASSERT_EQ (channel.getNumControls(), 11);
        for (int i = 0; i < 11; ++i)
        {
            const auto& expected = table[i];
            SCOPED_TRACE (expected.name);
            control::ControlDescription description;
            ASSERT_TRUE (channel.getControlDescription (i, description));
            EXPECT_EQ (description.address, ChannelRig::address (column, expected.number));
            EXPECT_EQ (description.name, expected.name);
            EXPECT_EQ (description.description, expected.shown);
            EXPECT_EQ (description.valueType, expected.type);
            EXPECT_EQ (description.direction, expected.direction);
            EXPECT_FALSE (description.hidden);
            EXPECT_EQ (description.category, "Column");
            EXPECT_EQ (description.hasRange(), expected.ranged);
            if (expected.ranged)
            {
                EXPECT_EQ (description.minimum, -12.0);
                EXPECT_EQ (description.maximum, 12.0);
            }
        }
    }
}

//==============================================================================
struct GainCase
{
    // The kind decides how sent is read: decibels for SetReal, a 0 to 1 position for SetNormal.
    std::int32_t kind;
    double sent;
    double expectedDb;
};

class MixerChannelGain : public ::testing::TestWithParam<GainCase>
{
};

// Follows one gain value to the channel, to each of its group processors and to the single post.
// The value passes two limits: 20 dB is cut to the control's 12 dB and then held at 6.0206 dB, and
// -20 dB ends at the range's lower end, -12 dB. The position 0.7 gives -12 + 24 x 0.7 = 4.8 dB.
TEST_P (MixerChannelGain, ReachesTheProcessorsInDecibelsAndReadsBack)
{
    const auto& c = GetParam();
    ChannelRig setup;
    auto& channel = setup.channel (2);
    const bool isReal = c.kind == ControlAction::SetReal;
    setup.perform (2, MixerChannel::gainControl,
                   ControlAction (c.kind, isReal ? ControlValue::real (c.sent) : ControlValue::normal (c.sent)));

    // +6.02 dB is where the stored gain saturates (20 x log10 (2)).
    EXPECT_NEAR (channel.getGain(), c.expectedDb, 1e-4);
    for (int i = 0; i < channel.getGroupProcessorCount(); ++i)
        EXPECT_NEAR (channel.getGroupProcessor (i)->getGainDb(), c.expectedDb, 1e-4) << i;
    // The post carries decibels even when the action brought a position, and exactly one post must
    // come for one action.
    ASSERT_TRUE (setup.settle (2, MixerChannel::gainControl, 1));
    const auto posted = setup.posted (2, MixerChannel::gainControl);
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_NEAR (posted[0].getReal(), c.expectedDb, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Table, MixerChannelGain,
                          ::testing::Values (GainCase { ControlAction::SetReal, 20.0, 6.0206 }, GainCase { ControlAction::SetReal, 12.0, 6.0206 },
                                             GainCase { ControlAction::SetReal, 6.0206, 6.0206 }, GainCase { ControlAction::SetReal, 0.0, 0.0 },
                                             GainCase { ControlAction::SetReal, -6.0, -6.0 }, GainCase { ControlAction::SetReal, -12.0, -12.0 },
                                             GainCase { ControlAction::SetReal, -20.0, -12.0 },
                                             GainCase { ControlAction::SetNormal, 0.7, 4.8 }));

//==============================================================================
struct GainKnobCase
{
    // The label becomes the test's name in the output, so it has to be unique and made of letters,
    // digits or underscores.
    const char* label;
    double normal;
    double mappedDb;
};

class MixerChannelGainKnob : public ::testing::TestWithParam<GainKnobCase>
{
};

// Sends a position to column 2 and the decibels it stands for to column 3, then compares the two
// gains. Comparing two channels shows that both kinds of action go through the same limits,
// without relying on the saturation value alone.
TEST_P (MixerChannelGainKnob, ANormalValueLandsOnTheGainRange)
{
    const auto& c = GetParam();
    ChannelRig setup;
    auto& knob = setup.channel (2);
    auto& typed = setup.channel (3);
    control::ControlDescription range;
    ASSERT_TRUE (knob.findControlDescription (ChannelRig::address (2, MixerChannel::gainControl), range));
    ASSERT_TRUE (range.hasRange());
    // The mapping is worked out from the range the control publishes: for 0.5 it is -12 + 24 x 0.5
    // = 0 dB. A changed range would therefore fail here first, before the gains are compared.
    EXPECT_DOUBLE_EQ (range.minimum + (range.maximum - range.minimum) * c.normal, c.mappedDb);

    // Both start away from where the knob sends the gain.
    const double away = c.mappedDb > 0.0 ? -9.0 : 3.0;
    for (const int column : { 2, 3 })
        ASSERT_TRUE (setup.perform (column, MixerChannel::gainControl, ControlAction (ControlAction::SetReal, ControlValue::real (away))));
    ASSERT_NEAR (knob.getGain(), away, 1e-4);

    ASSERT_TRUE (setup.perform (2, MixerChannel::gainControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (c.normal))));
    ASSERT_TRUE (setup.perform (3, MixerChannel::gainControl, ControlAction (ControlAction::SetReal, ControlValue::real (c.mappedDb))));

    // The knob's value is the gain a typed value of the same place gives (+6.02 dB is where
    // the stored gain saturates).
    EXPECT_NEAR (knob.getGain(), typed.getGain(), 1e-9);
    // The top position maps to 12 dB but reads 6.0206, while 0 and -12 dB pass through unchanged.
    EXPECT_NEAR (knob.getGain(), std::min (c.mappedDb, 6.0206), 1e-4);
    for (int i = 0; i < knob.getGroupProcessorCount(); ++i)
        EXPECT_NEAR (knob.getGroupProcessor (i)->getGainDb(), knob.getGain(), 1e-4) << i;
}

INSTANTIATE_TEST_SUITE_P (Knob, MixerChannelGainKnob,
                          ::testing::Values (GainKnobCase { "zeroIsTheLowestGain", 0.0, -12.0 }, GainKnobCase { "halfIsUnity", 0.5, 0.0 },
                                             GainKnobCase { "oneIsTheHighestGain", 1.0, 12.0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
struct EqCase
{
    // Ties together the four names of one band: the control number, the processor's band index,
    // its parameter and the row's column. A mix-up between any two of them shows in the test
    // below.
    int number;
    int band;
    int parameter;
    const char* rowColumn;
};

class MixerChannelEq : public ::testing::TestWithParam<EqCase>
{
};

// Moves one band to 0.25 with the other two left at the row's 0.5, then checks the channel, every
// processor, the post and the stored row. The attachment settles first, so its own posts of the
// same control are not counted.
TEST_P (MixerChannelEq, ABandReachesItsProcessorBandAndItsRowColumn)
{
    const auto& c = GetParam();
    ChannelRig setup;
    auto& channel = setup.channel (3);
    const auto rowId = setup.makeColumnRow (3);
    ASSERT_TRUE (setup.attachSettled (channel, rowId));

    ASSERT_TRUE (setup.perform (3, c.number, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.25))));

    // The first processor's reading is the yardstick: the others must match it in the moved band
    // and in the two that stayed. A channel with a column and a drum column would otherwise drift
    // apart unnoticed.
    auto& first = *channel.getGroupProcessor (0);
    const double read = first.getEqBand (c.band);
    // The stage keeps the knob position: it reads back as set, and the other bands stay
    // at the row's 0.5.
    EXPECT_NEAR (read, 0.25, 1e-6);
    EXPECT_NEAR (channel.getEqBass(), c.band == 0 ? 0.25 : 0.5, 1e-6);
    EXPECT_NEAR (channel.getEqMid(), c.band == 1 ? 0.25 : 0.5, 1e-6);
    EXPECT_NEAR (channel.getEqTreb(), c.band == 2 ? 0.25 : 0.5, 1e-6);
    for (int i = 0; i < channel.getGroupProcessorCount(); ++i)
    {
        auto& processor = *channel.getGroupProcessor (i);
        EXPECT_FLOAT_EQ (processor.getParameterValue (c.parameter), 0.25f) << i;
        EXPECT_FLOAT_EQ (processor.getEqBand (c.band), static_cast<float> (read)) << i;
        for (int other = 0; other < 3; ++other)
        {
            if (other != c.band)
            {
                EXPECT_FLOAT_EQ (processor.getEqBand (other), first.getEqBand (other)) << i;
            }
        }
    }
    ASSERT_TRUE (setup.settle (3, c.number, 1));
    ASSERT_EQ (setup.posted (3, c.number).size(), 1u);
    EXPECT_NEAR (setup.posted (3, c.number)[0].getNormal(), read, 1e-6);
    EXPECT_NEAR (static_cast<double> (ChannelRig::stored (rowId, c.rowColumn)), read, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Table, MixerChannelEq,
                          ::testing::Values (EqCase { MixerChannel::eqBassControl, 0, GroupAudioProcessor::eqLowParameter, "eqBass" },
                                             EqCase { MixerChannel::eqMidControl, 1, GroupAudioProcessor::eqMidParameter, "eqMid" },
                                             EqCase { MixerChannel::eqTrebControl, 2, GroupAudioProcessor::eqHiParameter, "eqTreb" }));

//==============================================================================
TEST (MixerChannelVolume, SetterPostsAtOnceAndTheRowFollowsOnTheUpdate)
{
    ChannelRig setup;
    auto& channel = setup.channel (1);
    const auto rowId = setup.makeColumnRow (1);
    ASSERT_TRUE (setup.attachSettled (channel, rowId));
    ColumnRowSaves saves (rowId);

    channel.setVolume (0.4);
    EXPECT_NEAR (channel.getVolume(), 0.4, 1e-6);
    for (int i = 0; i < channel.getGroupProcessorCount(); ++i)
        EXPECT_NEAR (channel.getGroupProcessor (i)->getVolume(), 0.4f, 1e-6f) << i;
    EXPECT_EQ (static_cast<double> (ChannelRig::stored (rowId, "level")), 1.0) << "not written by the setter";

    ASSERT_TRUE (setup.settle (1, MixerChannel::volumeControl, 1));
    const auto posted = setup.posted (1, MixerChannel::volumeControl);
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_NEAR (posted[0].getNormal(), 0.4, 1e-6);
    EXPECT_NEAR (static_cast<double> (ChannelRig::stored (rowId, "level")), 0.4, 1e-6);
    // Read after settle has pumped on past the post, so a second save of the same change would be
    // counted.
    EXPECT_EQ (saves.updates.load(), 1);
}

//==============================================================================
/** A plug-in session whose column 2 is bound to host parameters the test moves. */
struct HostAutomationRig
{
    // The order matters: the parameters are bound and one block is rendered before the row is
    // attached, then everything pending is delivered and the log cleared. The listener joins last.
    // A test thus starts with an empty log and no calls from the setup.
    HostAutomationRig()
    {
        setup.rig.processor().setHostClockSync (false);
        std::vector<GroupAudioProcessor::HostParameters> records (3);
        // The position in the vector is the column, so columns 0 and 1 get default records. The
        // fields are filled by place, with high before mid and low, which is the reverse of the
        // order of the control numbers.
        records[2] = { &volume, &high, &mid, &low, &filter };
        setup.rig.processor().bindHostParameters (nullptr, records, nullptr);
        setup.rig.render();
        rowId = setup.makeColumnRow (2);
        setup.channel (2).attachRow (ChannelRig::columnItem (rowId));
        deliver();
        setup.log.clear();
        setup.channel (2).addListener (&calls);
    }
    // The listener is destroyed before the rig, because it is declared later, so it has to leave
    // the channel here while both still exist.
    ~HostAutomationRig() { setup.channel (2).removeListener (&calls); }

    /** A block (the host values are exchanged at its start), then the processor's relay
        and the channel's update on the message thread. */
    void renderAndDeliver()
    {
        setup.rig.render();
        deliver();
    }
    void deliver()
    {
        // Two clocks are involved: the rig's timers are moved by hand, and the messages they cause
        // then need real pumping to arrive.
        setup.rig.advanceTimers (50);
        quelbrane_testing::pumpFor (60);
    }

    ChannelRig setup { session_rig::pluginBuild() };
    const juce::NormalisableRange<float> unit { 0.0f, 1.0f };
    juce::AudioParameterFloat volume { "volume", "Volume", unit, 1.0f };
    juce::AudioParameterFloat high { "high", "High", unit, 0.5f };
    juce::AudioParameterFloat mid { "mid", "Mid", unit, 0.5f };
    juce::AudioParameterFloat low { "low", "Low", unit, 0.5f };
    juce::AudioParameterFloat filter { "filter", "Filter", unit, 0.5f };
    std::int64_t rowId = -1;
    std::vector<std::string> log;
    ChannelCalls calls { log, "a" };
};

// A value moved by the host travels with the block to the processor and from there to the channel,
// which posts it, tells its listener and saves the row. Each of the three must happen once.
TEST (MixerChannelAutomation, HostVolumeIsPostedToldAndSavedOnce)
{
    HostAutomationRig host;
    ColumnRowSaves saves (host.rowId);
    host.volume = 0.3f;
    host.renderAndDeliver();
    ASSERT_TRUE (host.setup.settle (2, MixerChannel::volumeControl, 1));
    // The save is waited for on its own, since the arrival of the post does not prove that the row
    // has been written.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return saves.updates.load() >= 1; }));

    const auto posted = host.setup.posted (2, MixerChannel::volumeControl);
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_NEAR (posted[0].getNormal(), 0.3, 1e-6);
    EXPECT_EQ (host.log, (std::vector<std::string> { "a:volume=0.300" }));
    EXPECT_NEAR (static_cast<double> (ChannelRig::stored (host.rowId, "level")), 0.3, 1e-6);
    EXPECT_EQ (saves.updates.load(), 1);
    EXPECT_TRUE (host.calls.onMessageThread);
}

// The same change from the other side: the control sets the column, and the block hands the value
// to the host parameter. If that value came back as a host change, there would be a second post,
// call or save.
TEST (MixerChannelAutomation, TheSameChangeThroughTheControlPostsOnceAndSavesOnce)
{
    HostAutomationRig host;
    ColumnRowSaves saves (host.rowId);
    ASSERT_TRUE (host.setup.perform (2, MixerChannel::volumeControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.3))));
    host.renderAndDeliver();
    // The second block gives such an echo the chance to appear: the first carries the value out,
    // the next would bring it back.
    host.renderAndDeliver();
    ASSERT_TRUE (host.setup.settle (2, MixerChannel::volumeControl, 1));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return saves.updates.load() >= 1; }));

    EXPECT_EQ (host.setup.posted (2, MixerChannel::volumeControl).size(), 1u);
    EXPECT_EQ (host.log, (std::vector<std::string> { "a:volume=0.300" }));
    EXPECT_EQ (saves.updates.load(), 1);
    EXPECT_FLOAT_EQ (host.volume.get(), 0.3f) << "the host hears the column's value";
}

// Both values move before a single block, so one delivery has to carry two changes. A channel that
// remembered just the latest changed parameter would lose the volume or the filter.
TEST (MixerChannelAutomation, TwoHostChangesInOneBlockBothPostAndSave)
{
    HostAutomationRig host;
    host.volume = 0.6f;
    host.filter = 0.8f;
    host.renderAndDeliver();
    ASSERT_TRUE (host.setup.settle (2, MixerChannel::volumeControl, 1));
    ASSERT_TRUE (host.setup.settle (2, MixerChannel::biFilterControl, 1));

    ASSERT_EQ (host.setup.posted (2, MixerChannel::volumeControl).size(), 1u);
    ASSERT_EQ (host.setup.posted (2, MixerChannel::biFilterControl).size(), 1u);
    EXPECT_NEAR (host.setup.posted (2, MixerChannel::biFilterControl)[0].getNormal(), 0.8, 1e-6);
    EXPECT_NEAR (static_cast<double> (ChannelRig::stored (host.rowId, "level")), 0.6, 1e-6);
    EXPECT_NEAR (static_cast<double> (ChannelRig::stored (host.rowId, "filter")), 0.8, 1e-6);
}

// The gain has no place among the bound host parameters. A change of it on the processor must
// therefore leave the log, the listener and the row alone, unlike the volume above.
TEST (MixerChannelAutomation, AHostGainChangeIsNeitherPostedNorSaved)
{
    HostAutomationRig host;
    ColumnRowSaves saves (host.rowId);
    auto& processor = *host.setup.channel (2).getGroupProcessor (0);
    {
        // As the host's automation would: a change of "Gain" made on the audio thread.
        const core::ScopedRealtimeThread audioThread;
        processor.setParameterValue (GroupAudioProcessor::gainParameter, 0.75f, true);
    }
    host.deliver();

    EXPECT_TRUE (host.setup.posted (2, MixerChannel::gainControl).empty());
    EXPECT_TRUE (host.log.empty());
    EXPECT_EQ (saves.updates.load(), 0);
}

//==============================================================================
TEST (MixerChannelMute, ListenersHearTheControlLastFirstAndTheRowKeepsIt)
{
    ChannelRig setup;
    auto& channel = setup.channel (4);
    const auto rowId = setup.makeColumnRow (4);
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rowId)));
    std::vector<std::string> log;
    ChannelCalls first (log, "first"), second (log, "second");
    channel.addListener (&first);
    channel.addListener (&second);
    channel.addListener (&first);
    channel.addListener (nullptr);

    ASSERT_TRUE (setup.perform (4, MixerChannel::muteControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
    EXPECT_TRUE (channel.isMuted());
    for (int i = 0; i < channel.getGroupProcessorCount(); ++i)
        EXPECT_TRUE (channel.getGroupProcessor (i)->isMuteRequested()) << i;
    // Checked without any pumping: the action runs on the message thread, so listeners and row
    // have the value when perform returns. The posted state still needs the wait below.
    EXPECT_EQ (log, (std::vector<std::string> { "second:mute=1.000", "first:mute=1.000" }));
    EXPECT_TRUE (static_cast<bool> (ChannelRig::stored (rowId, "isMute")));
    ASSERT_TRUE (setup.settle (4, MixerChannel::muteControl, 1));
    EXPECT_EQ (setup.posted (4, MixerChannel::muteControl).back(), ControlValue::logic (true));

    channel.removeListener (&first);
    channel.removeListener (&second);
}

// Two things are called mute: the request that the control sets, saves and posts, and the
// processor's parameter, which says whether the column is silenced at the moment. The parameter's
// change may reach muteParameterChanged but neither the control, the row nor muteChanged.
TEST (MixerChannelMute, TheMuteParameterReachesOnlyItsOwnListenerSlot)
{
    ChannelRig setup;
    auto& channel = setup.channel (4);
    const auto rowId = setup.makeColumnRow (4);
    ASSERT_TRUE (setup.attachSettled (channel, rowId));
    std::vector<std::string> log;
    ChannelCalls calls (log, "a");
    channel.addListener (&calls);
    ColumnRowSaves saves (rowId);

    // The column writes its effective "Mute" itself (from the request, the solo and its
    // fades) on the audio thread; the channel hears it later on the message thread.
    {
        const core::ScopedRealtimeThread audioThread;
        channel.getGroupProcessor (0)->setParameterValue (GroupAudioProcessor::muteParameter, 1.0f, true);
    }
    setup.rig.advanceTimers (50);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! log.empty(); }));
    quelbrane_testing::pumpFor (40);

    EXPECT_EQ (log, (std::vector<std::string> { "a:muteParameter=1.000" }));
    EXPECT_TRUE (calls.onMessageThread);
    EXPECT_TRUE (setup.posted (4, MixerChannel::muteControl).empty());
    EXPECT_EQ (saves.updates.load(), 0);
    channel.removeListener (&calls);
}

//==============================================================================
TEST (MixerChannelSolo, SoloingAnotherColumnUnsolosTheFirstEverywhere)
{
    ChannelRig setup;
    std::vector<std::int64_t> rows;
    for (int c = 0; c < 4; ++c)
    {
        rows.push_back (setup.makeColumnRow (c));
        ASSERT_TRUE (setup.channel (c).attachRow (ChannelRig::columnItem (rows.back())));
    }
    std::vector<std::string> log;
    ChannelCalls calls (log, "two");
    setup.channel (2).addListener (&calls);

    ASSERT_TRUE (setup.perform (1, MixerChannel::soloControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
    quelbrane_testing::pumpFor (40);
    setup.log.clear();
    ASSERT_TRUE (setup.perform (2, MixerChannel::soloControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
    // Waits on column 9 although the solo moved from 1 to 2, because each column posts its solo
    // state, as the loop below requires.
    ASSERT_TRUE (setup.settle (9, MixerChannel::soloControl, 1));

    for (int c = 0; c < setup.rig.session->getMixerChannelCount(); ++c)
    {
        SCOPED_TRACE (c);
        const auto posted = setup.posted (c, MixerChannel::soloControl);
        // The last post counts and not the number of them, since a column may post its state more
        // than once during the change.
        ASSERT_FALSE (posted.empty());
        EXPECT_EQ (posted.back(), ControlValue::logic (c == 2));
        EXPECT_EQ (setup.channel (c).isSolo(), c == 2);
        if (c < 4)
        {
            EXPECT_EQ (static_cast<bool> (ChannelRig::stored (rows[static_cast<std::size_t> (c)], "isSolo")), c == 2);
        }
    }
    // The listener sits on column 2 before the first solo, yet has one entry: soloing column 1
    // left column 2's value as it was, so there was nothing to tell.
    EXPECT_EQ (log, (std::vector<std::string> { "two:solo=1.000" }));
    setup.channel (2).removeListener (&calls);
}

// Switching off is not tied to the soloed column. Column 5 holds the solo and the false goes to
// column 0, and still no column is soloed afterwards.
TEST (MixerChannelSolo, FalseOnAColumnThatIsNotSoloedSwitchesTheSoloOff)
{
    ChannelRig setup;
    ASSERT_TRUE (setup.perform (5, MixerChannel::soloControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
    ASSERT_TRUE (setup.channel (5).isSolo());
    ASSERT_TRUE (setup.perform (0, MixerChannel::soloControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (false))));
    for (int c = 0; c < setup.rig.session->getMixerChannelCount(); ++c)
        EXPECT_FALSE (setup.channel (c).isSolo()) << c;
}

//==============================================================================
TEST (MixerChannelRows, TheSameRowTwiceAppliesTheMixOnceThenMuteAndColoursOnly)
{
    ChannelRig setup;
    auto& channel = setup.channel (6);
    const auto rowId = setup.makeColumnRow (6, { { "level", 0.7 }, { "filter", 0.3 }, { "eqBass", 0.2 }, { "eqMid", 0.6 },
                                                 { "eqTreb", 0.9 }, { "isMute", true }, { "colorId", 5 } });
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rowId)));
    EXPECT_NEAR (channel.getVolume(), 0.7, 1e-6);
    EXPECT_NEAR (channel.getBiFilter(), 0.3, 1e-6);
    EXPECT_FLOAT_EQ (channel.getGroupProcessor (0)->getParameterValue (GroupAudioProcessor::eqLowParameter), 0.2f);
    EXPECT_FLOAT_EQ (channel.getGroupProcessor (0)->getParameterValue (GroupAudioProcessor::eqMidParameter), 0.6f);
    EXPECT_FLOAT_EQ (channel.getGroupProcessor (0)->getParameterValue (GroupAudioProcessor::eqHiParameter), 0.9f);
    EXPECT_TRUE (channel.isMuted());
    EXPECT_EQ (channel.getColorId(), 5);
    EXPECT_TRUE (channel.hasCustomColor());
    ASSERT_TRUE (setup.settle (6, MixerChannel::volumeControl, 1));
    setup.log.clear();

    // The mix moved since: attaching the same row again leaves it and re-applies the mute.
    channel.setVolume (0.1);
    // Clears the request on the processor directly, past the channel, so the row still says muted.
    // The mute seen after the next attachment can then come from the row alone.
    channel.getGroupProcessor (0)->setMuteRequest (false);
    // Waits for the volume's own post rather than a fixed time: on a loaded machine it can
    // come later and would be counted as the re-attachment's.
    ASSERT_TRUE (setup.settle (6, MixerChannel::volumeControl, 1));
    setup.log.clear();
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rowId)));
    EXPECT_NEAR (channel.getVolume(), 0.1, 1e-6);
    EXPECT_TRUE (channel.isMuted());
    ASSERT_TRUE (setup.settle (6, MixerChannel::muteControl, 1));
    // An empty list of posts shows that the mix was not even set to equal values again.
    EXPECT_TRUE (setup.posted (6, MixerChannel::volumeControl).empty());
    EXPECT_TRUE (setup.posted (6, MixerChannel::biFilterControl).empty());
    EXPECT_TRUE (setup.posted (6, MixerChannel::eqBassControl).empty());
    // Pads of column 6 post at family 6 + 6 = 12, and instance 1 is row 0. One colour post and one
    // colour state post are due for the one re-attachment.
    EXPECT_EQ (setup.log.ofAddress (12, 1, quelbrane_engine::Pad::colorIdControl).size(), 1u) << "pad (6, 0) re-posts its colour";
    EXPECT_EQ (setup.log.ofAddress (12, 1, quelbrane_engine::Pad::colorIdControl).back(), ControlValue::integer (5));
    EXPECT_EQ (setup.log.ofAddress (12, 1, quelbrane_engine::Pad::padColorStateControl).size(), 1u);
}

// A failed attachment does not keep the old row. Afterwards the channel has none and its colour
// falls back from the row's 3 to the column's default. A null item is refused in the same way.
TEST (MixerChannelRows, ARowOfAnotherTableIsRefusedAndDropsTheRow)
{
    ChannelRig setup;
    auto& channel = setup.channel (0);
    const auto rowId = setup.makeColumnRow (0, { { "colorId", 3 } });
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rowId)));
    ASSERT_TRUE (channel.hasRow());

    const auto packId = pack_testing::insertPack ("OtherTable", 100.0);
    EXPECT_FALSE (channel.attachRow (pack_testing::packDatabase().getPackItem (packId)));
    EXPECT_FALSE (channel.hasRow());
    EXPECT_EQ (channel.getColorId(), samples::SamplePackColumn::defaultColorIdForColumn (0));
    EXPECT_FALSE (channel.attachRow (nullptr));
}

// The channel listens to the row it holds, so a write through another row object reaches it
// without a new attachment. Mute and colour are both followed.
TEST (MixerChannelRows, AChangeOfTheHeldRowReappliesItsMute)
{
    ChannelRig setup;
    auto& channel = setup.channel (3);
    const auto rowId = setup.makeColumnRow (3);
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rowId)));
    ASSERT_FALSE (channel.isMuted());

    ASSERT_FALSE (channel.hasCustomColor());

    // Another part of the program writes the row (the pack library, another row object) on
    // the message thread: the channel applies it at once.
    samples::SamplePackColumn other (ChannelRig::columnItem (rowId));
    other.setIsMute (true, false);
    other.setColorId (7, false);
    ASSERT_TRUE (other.saveNow());
    EXPECT_TRUE (channel.isMuted());
    // No pumping lies between the save and these checks, so the channel must have taken the values
    // within saveNow.
    EXPECT_EQ (channel.getColorId(), 7);
    EXPECT_TRUE (channel.hasCustomColor());
    EXPECT_EQ (setup.rig.session->getPad (3, 4)->getColorId(), 7) << "the column's pads show it";

    // From another thread it waits for the message thread.
    std::thread ([&] {
        samples::SamplePackColumn elsewhere (ChannelRig::columnItem (rowId));
        elsewhere.setColorId (2, false);
        elsewhere.setIsMute (false, false);
        elsewhere.saveNow();
    }).join();
    // The thread has been joined, so the row is already written. What is still open is the
    // hand-over to this thread, which happens inside the pump.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! channel.isMuted(); }));
    EXPECT_EQ (channel.getColorId(), 2);
}

// One thread keeps asking for the row and setting a colour while the message thread swaps rows 200
// times. A swap that cleared the old row before it placed the new one would show as a gap, or as a
// colour set while no row was held.
TEST (MixerChannelRows, AFreshRowReplacesTheHeldOneWithoutAGapAndKeepsAColourSetMeanwhile)
{
    ChannelRig setup;
    auto& channel = setup.channel (4);
    // Both rows have a custom colour from the start, so hasCustomColor can fail only if a colour
    // was lost and not because a fresh row had none.
    const std::int64_t rows[] { setup.makeColumnRow (4, { { "colorId", 3 } }), setup.makeColumnRow (4, { { "colorId", 5 } }) };
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rows[0])));

    std::atomic<bool> done { false };
    std::atomic<int> gaps { 0 };
    std::atomic<int> coloursLost { 0 };
    std::thread controlThread ([&] {
        while (! done.load())
        {
            gaps += channel.hasRow() ? 0 : 1;
            // Whatever row is held, a colour set is kept (never the column's default).
            channel.setColorId (11);
            coloursLost += channel.hasCustomColor() ? 0 : 1;
        }
    });
    // Row 0 is attached already, and (i + 1) % 2 begins with row 1 and then alternates. Each of
    // the 200 calls therefore brings a different row from the one held and takes the path for a
    // new row.
    for (int i = 0; i < 200; ++i)
        channel.attachRow (ChannelRig::columnItem (rows[(i + 1) % 2]));
    // The flag ends the loop and join waits for it. The counters are read after that, when nothing
    // can still change them.
    done = true;
    controlThread.join();
    EXPECT_EQ (gaps.load(), 0);
    EXPECT_EQ (coloursLost.load(), 0);
}

// After clearRow the channel goes on working, but its changes have no row to go to. The counter is
// made after the detachment and sees no update, although both volume and mute are changed.
TEST (MixerChannelRows, DetachingClearsTheRow)
{
    ChannelRig setup;
    auto& channel = setup.channel (2);
    const auto rowId = setup.makeColumnRow (2, { { "colorId", 11 } });
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rowId)));
    ASSERT_EQ (channel.getColorId(), 11);
    channel.clearRow();
    EXPECT_FALSE (channel.hasRow());
    EXPECT_FALSE (channel.hasCustomColor());
    ColumnRowSaves saves (rowId);
    channel.setVolume (0.2);
    channel.setMute (true);
    // Mute may be saved at once and volume by the later update, so the pump gives both paths time
    // before the count is read.
    quelbrane_testing::pumpFor (60);
    EXPECT_EQ (saves.updates.load(), 0);
}

// Rows also arrive through a pack load. The pack has four columns, so channels 0 to 3 get a row
// and those above have none; detaching all pads takes the rows away again.
TEST (MixerChannelRows, APackLoadGivesEveryLoadedColumnItsRowAndADetachTakesThem)
{
    ChannelRig setup;
    auto& rig = setup.rig;
    const auto made = pack_testing::makeFilledPack (rig, "MixRows", 4, 2, 120.0, 0);
    // Written before the load, so the values have to come in through the attachment and not
    // through a change of a row already held.
    pack_testing::packDatabase().update (samples::SamplePackColumn::tableName,
                                         { { "colorId", 6 }, { "level", 0.5 }, { "isMute", true } },
                                         { { "id", juce::var ((juce::int64) made.columnRows[2]) } });
    rig.session->loadSamplePack (made.packId);
    ASSERT_EQ (rig.session->getLoadedPackId(), made.packId);

    for (int c = 0; c < rig.session->getMixerChannelCount(); ++c)
        EXPECT_EQ (setup.channel (c).hasRow(), c < 4) << c;
    EXPECT_EQ (setup.channel (2).getColorId(), 6);
    EXPECT_NEAR (setup.channel (2).getVolume(), 0.5, 1e-6);
    EXPECT_TRUE (setup.channel (2).isMuted());
    EXPECT_FALSE (setup.channel (1).isMuted());
    EXPECT_EQ (rig.session->getPad (2, 1)->getColorId(), 6) << "the column's pads show its colour";

    rig.session->detachAllPads (true, true);
    for (int c = 0; c < rig.session->getMixerChannelCount(); ++c)
        EXPECT_FALSE (setup.channel (c).hasRow()) << c;
    // Without its row the channel no longer shows the pack's colour 6 and returns to the default
    // of column 2.
    EXPECT_EQ (setup.channel (2).getColorId(), samples::SamplePackColumn::defaultColorIdForColumn (2));
}

//==============================================================================
TEST (MixerChannelColour, WithoutARowTheDefaultIsReadAndPostedAgain)
{
    ChannelRig setup;
    for (const int column : { 0, 9 })
    {
        SCOPED_TRACE (column);
        auto& channel = setup.channel (column);
        const int fallback = samples::SamplePackColumn::defaultColorIdForColumn (column);
        EXPECT_EQ (channel.getColorId(), fallback);
        EXPECT_FALSE (channel.hasCustomColor());
        ASSERT_TRUE (setup.perform (column, MixerChannel::colorIdControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (3))));
        ASSERT_TRUE (setup.settle (column, MixerChannel::colorIdControl, 1));
        EXPECT_EQ (setup.posted (column, MixerChannel::colorIdControl).back(), ControlValue::integer (fallback));
        EXPECT_EQ (channel.getColorId(), fallback);
    }
    EXPECT_EQ (samples::SamplePackColumn::defaultColorIdForColumn (0), 9);
    EXPECT_EQ (samples::SamplePackColumn::defaultColorIdForColumn (9), 7);
}

// One colour change on the channel fans out: it is stored in the row and posted by the channel,
// and each of the ten pads posts it with its colour state. Pads of column 1 post at family 1 + 6 =
// 7.
TEST (MixerChannelColour, WithARowItIsStoredAndEveryPadPostsIt)
{
    ChannelRig setup;
    auto& channel = setup.channel (1);
    const auto rowId = setup.makeColumnRow (1);
    ASSERT_TRUE (setup.attachSettled (channel, rowId));

    ASSERT_TRUE (setup.perform (1, MixerChannel::colorIdControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (12))));
    EXPECT_EQ (channel.getColorId(), 12);
    EXPECT_TRUE (channel.hasCustomColor());
    EXPECT_EQ (static_cast<int> (ChannelRig::stored (rowId, "colorId")), 12);
    ASSERT_TRUE (setup.settle (1, MixerChannel::colorIdControl, 1));
    EXPECT_EQ (setup.posted (1, MixerChannel::colorIdControl).back(), ControlValue::integer (12));
    for (int row = 0; row < 10; ++row)
    {
        // Settle waited for the channel's post and then pumped on, which is the time the pads'
        // posts have to arrive.
        const auto colours = setup.log.ofAddress (7, row + 1, quelbrane_engine::Pad::colorIdControl);
        ASSERT_FALSE (colours.empty()) << row;
        EXPECT_EQ (colours.back(), ControlValue::integer (12)) << row;
        EXPECT_FALSE (setup.log.ofAddress (7, row + 1, quelbrane_engine::Pad::padColorStateControl).empty()) << row;
    }
}

// The way back: a colour set on one pad belongs to the whole column. It reaches the channel and
// its row through the message loop, so the test waits before it reads.
TEST (MixerChannelColour, APadsColourReachesItsChannel)
{
    ChannelRig setup;
    auto& channel = setup.channel (5);
    const auto rowId = setup.makeColumnRow (5);
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rowId)));
    auto* pad = setup.rig.session->getPad (5, 2);
    ASSERT_NE (pad, nullptr);
    pad->setColorId (8);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return channel.getColorId() == 8; }));
    EXPECT_EQ (pad->getColorId(), 8);
    EXPECT_EQ (static_cast<int> (ChannelRig::stored (rowId, "colorId")), 8);
}

//==============================================================================
struct MeterCase
{
    // The level gathered so far, the next one, and what the two give together.
    double combined;
    double level;
    double expected;
};

class MixerChannelMeter : public ::testing::TestWithParam<MeterCase>
{
};

// The rows fit 1 - (1 - a) x (1 - b): 0.5 with 0.5 gives 0.75, and 0.2 with 1.0 gives 1.0. A
// silent processor changes nothing, a full one gives full, and the result does not pass 1 as a
// plain sum would.
TEST_P (MixerChannelMeter, ALevelCombinesWithTheLevelsBeforeIt)
{
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ (MixerChannel::combineLevels (c.combined, c.level), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, MixerChannelMeter,
                          ::testing::Values (MeterCase { 0.0, 0.5, 0.5 }, MeterCase { 0.5, 0.5, 0.75 }, MeterCase { 0.75, 0.0, 0.75 },
                                             MeterCase { 0.0, 0.0, 0.0 }, MeterCase { 1.0, 0.3, 1.0 }, MeterCase { 0.2, 1.0, 1.0 }));

/** The linear level whose meter position is the one given (the position rises with the
    level). */
float mixerMeterLevelAt (float position)
{
    float low = 0.0f, high = 1.0f;
    for (int i = 0; i < 60; ++i)
    {
        const float middle = 0.5f * (low + high);
        (quelbrane_engine::levelToMeterPosition (middle) < position ? low : high) = middle;
    }
    return 0.5f * (low + high);
}

TEST (MixerChannelMeters, TwoProcessorsAtHalfReadThreeQuartersAndTheTickPostsItOnce)
{
    ChannelRig setup;
    auto& channel = setup.channel (0);
    ASSERT_EQ (channel.getGroupProcessorCount(), 2) << "the column and its drum column";
    // The outputs' states the registration publishes are not the meter's ticks.
    quelbrane_testing::pumpFor (60);
    setup.log.clear();
    // The block has the meter's own chunk length, so one call is enough for the new level to be
    // readable right after it.
    juce::AudioBuffer<float> block (2, vorx::VuMeterAudioProcessor::chunkSize);
    block.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), mixerMeterLevelAt (0.5f), block.getNumSamples());
    juce::MidiBuffer midi;
    for (int i = 0; i < 2; ++i)
    {
        channel.getGroupProcessor (i)->getMeter().processBlock (block, midi);
        ASSERT_NEAR (channel.getGroupProcessor (i)->getVuLevel(), 0.5f, 1e-4f) << i;
    }
    EXPECT_NEAR (channel.getVuMeter(), 0.75, 1e-4);

    setup.rig.advanceTimers (MixerChannel::meterIntervalMs);
    ASSERT_TRUE (setup.settle (0, MixerChannel::vuMeterControl, 1));
    // Three more ticks with no new audio. The meter posts changes and not each tick, so the number
    // of posts has to stay at 1.
    setup.rig.advanceTimers (MixerChannel::meterIntervalMs * 3);
    quelbrane_testing::pumpFor (40);
    const auto posted = setup.posted (0, MixerChannel::vuMeterControl);
    ASSERT_EQ (posted.size(), 1u) << "nothing new, nothing posted again";
    EXPECT_NEAR (posted[0].getNormal(), 0.75, 1e-4);
}

// Runs a real block with a sounding pad and checks that filling the meters neither allocates nor
// takes a blocking lock. After that the reading has to travel to the control through the timer.
TEST (MixerChannelMeters, AudioThreadFeedsTheMetersWithoutAllocating)
{
    ChannelRig setup;
    auto& rig = setup.rig;
    auto& channel = setup.channel (1);
    rig.loadConstantPad (1, 0, 0.5f)->start (false);
    // One block goes first, outside the measured scope, so the pad's start is not part of what is
    // counted.
    rig.render();

    long allocations = 0;
    // The lock counter is shared by the program and not reset, so the difference across the block
    // is what counts.
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    {
        const core::ScopedRealtimeThread audioThread;
        const quelbrane_testing::AllocationCounter counter;
        rig.processor().processBlock (rig.buffer, rig.midi);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);

    // Read before the timer runs and kept, because the post must carry this very value, up to
    // 1e-9.
    const double level = channel.getVuMeter();
    EXPECT_GT (level, 0.0);
    // The meter is posted by the channel's 33 ms timer on the message thread, once per
    // change: a tick with nothing new posts nothing.
    rig.advanceTimers (MixerChannel::meterIntervalMs);
    ASSERT_TRUE (setup.settle (1, MixerChannel::vuMeterControl, 1));
    EXPECT_EQ (setup.posted (1, MixerChannel::vuMeterControl).size(), 1u);
    EXPECT_NEAR (setup.posted (1, MixerChannel::vuMeterControl)[0].getNormal(), level, 1e-9);
    rig.advanceTimers (MixerChannel::meterIntervalMs * 3);
    quelbrane_testing::pumpFor (40);
    EXPECT_EQ (setup.posted (1, MixerChannel::vuMeterControl).size(), 1u);
    EXPECT_TRUE (setup.posted (2, MixerChannel::vuMeterControl).empty()) << "a silent column has nothing new";
}

//==============================================================================
TEST (MixerChannelSettings, AdsrSnapReachesEveryPad)
{
    ChannelRig setup;
    auto& rig = setup.rig;
    // Loop pads of two columns and a drum pad, which the grid lists with channel 0.
    std::vector<quelbrane_engine::Pad*> pads { rig.loadPadWav (0, 0, 0.25f), rig.loadPadWav (3, 2, 0.25f),
                                               rig.loadPadWav (rig.session->getFeatures().getGridSize(), 0, 0.25f) };
    for (auto* pad : pads)
    {
        ASSERT_NE (pad, nullptr);
        // The step is worked out from tempo and length as well as the snap, so each pad gets a
        // fixed 120 bpm instead of a guess from its file.
        pad->setMediaBpm (120.0);
    }
    std::vector<double> steps;
    for (const int snap : { 0, 2, 4 })
    {
        SCOPED_TRACE (snap);
        rig.settingsManager->setValue (quelbrane_engine::engine_settings::adsrEditSnap, settings::PropertyValue (snap));
        for (auto* pad : pads)
            EXPECT_DOUBLE_EQ (pad->getEnvelopeStep(), quelbrane_engine::Pad::envelopeStepFor (snap, 120.0, pad->getMediaDurationMs()))
                << pad->getColumn() << "/" << pad->getRow();
        // The steps are collected to show that the three snaps differ. Without that, a setting
        // that was ignored could still agree with a formula that ignored it too.
        steps.push_back (pads[0]->getEnvelopeStep());
    }
    EXPECT_NE (steps[0], steps[1]) << "the snaps give different steps for a 2 s loop at 120 bpm";
    EXPECT_NE (steps[1], steps[2]);
}

//==============================================================================
/** Counts the parameter changes a group processor tells its listeners. */
struct MixerChannelTeardownListener final : juce::AudioProcessorListener
{
    // The test's second witness: it stays on the processor when the channel has gone and shows
    // that changes are still told to someone.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    int changes = 0;
};

struct MixerChannelTeardownHooks final : quelbrane_engine::ColumnSessionHooks
{
    bool isActiveDrumPad (const quelbrane_engine::PadAudioProcessor&) override { return true; }
};

// A channel must take itself off the processor's listeners and drop its pending update when it is
// deleted. The group lives outside the inner block, so it is still used after the channel has
// gone. Twenty rounds repeat this with new objects.
TEST (MixerChannelTeardown, ParameterChangeAfterDeletionReachesNobody)
{
    columns_test::ColumnsPadSession session;
    MixerChannelTeardownHooks hooks;
    const quelbrane_engine::ColumnEdition edition { session.features.getGridSize(), session.features.videoEdition };
    for (int round = 0; round < 20; ++round)
    {
        GroupAudioProcessor group ("Col1", 0, 10, nullptr, nullptr, session.graph, hooks, edition);
        MixerChannelTeardownListener other;
        group.addListener (&other);
        {
            MixerChannel channel (session, 0);
            channel.addGroupProcessor (group);
            // An update of the channel and a deferred notification of the processor are
            // both on their way when the channel goes.
            channel.setVolume (0.5);
            // Marked as the audio thread, the change is kept back and told later. The mark is
            // declared after the channel, so it ends first and the channel is deleted on an
            // ordinary thread.
            const core::ScopedRealtimeThread audioThread;
            group.setParameterValue (GroupAudioProcessor::eqHiParameter, 0.3f, true);
        }
        const int before = other.changes;
        group.setParameterValue (GroupAudioProcessor::volumeParameter, 0.25f, true);
        group.dispatchPendingChange();
        quelbrane_testing::pumpFor (5);
        // Two are due: the equaliser change kept back before the deletion and the volume change
        // made after it.
        EXPECT_EQ (other.changes, before + 2) << "the changes were told, to the listeners left";
        group.removeListener (&other);
    }
}

//==============================================================================
TEST (MixerChannelThreads, ControlThreadsLeaveRowsAndListenersToTheMessageThread)
{
    ChannelRig setup;
    auto& channel = setup.channel (2);
    const auto rowId = setup.makeColumnRow (2);
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rowId)));
    std::vector<std::string> log;
    ChannelCalls calls (log, "a");
    channel.addListener (&calls);

    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    threads.emplace_back ([&] {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < 20; ++i)
        {
            channel.setMute (i % 2 == 0);
            channel.setVolume (0.05 * i);
        }
        // The loop ends at i = 19, which sets false. The extra true gives the last value a mark of
        // its own, and the solo thread does the same.
        channel.setMute (true);
    });
    threads.emplace_back ([&] {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < 20; ++i)
        {
            channel.setColorId (i % 15);
            channel.setSolo (i % 2 == 0);
        }
        channel.setColorId (4);
        channel.setSolo (true);
    });
    threads.emplace_back ([&] {
        while (! go.load())
            std::this_thread::yield();
        // Marks this thread as the audio thread for the blocks it renders, as a host's callback
        // would be.
        const core::ScopedRealtimeThread audioThread;
        for (int i = 0; i < 20; ++i)
            setup.rig.render();
    });
    go = true;
    for (auto& thread : threads)
        thread.join();

    // Colour, mute and solo may have been left to the message thread, so the timers are moved and
    // the row is polled until all three final values are stored.
    setup.rig.advanceTimers (50);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        return static_cast<bool> (ChannelRig::stored (rowId, "isMute")) && static_cast<int> (ChannelRig::stored (rowId, "colorId")) == 4
               && static_cast<bool> (ChannelRig::stored (rowId, "isSolo"));
    }));
    EXPECT_TRUE (calls.onMessageThread);
    // Each thread's values are heard in the order it set them: the last mute heard is the
    // mute thread's last (true), the last solo heard the solo thread's last (true).
    const auto lastOf = [&log] (const std::string& prefix) {
        for (auto i = log.rbegin(); i != log.rend(); ++i)
            if (i->rfind (prefix, 0) == 0)
                return *i;
        return std::string();
    };
    EXPECT_EQ (lastOf ("a:mute="), "a:mute=1.000");
    EXPECT_EQ (lastOf ("a:solo="), "a:solo=1.000");
    EXPECT_TRUE (channel.isMuted());
    EXPECT_EQ (channel.getColorId(), 4);
    EXPECT_TRUE (channel.isSolo());
    channel.removeListener (&calls);
}

//==============================================================================
TEST (MixerChannelRealtime, AudioThreadSettersTakeNoLockTriggerNothingAndTheTickCarriesThemOut)
{
    ChannelRig setup;
    auto& channel = setup.channel (2);
    const auto rowId = setup.makeColumnRow (2);
    ASSERT_TRUE (setup.attachSettled (channel, rowId));
    std::vector<std::string> log;
    ChannelCalls calls (log, "a");
    channel.addListener (&calls);

    // As a control the plug-in host maps would run them: inside the block's thread.
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    {
        const core::ScopedRealtimeThread audioThread;
        const quelbrane_testing::AllocationCounter counter;
        channel.setMute (true);
        channel.setSolo (true);
        channel.setColorId (6);
        // No pad plays here, so the call has nothing to stop. It is included to show that walking
        // over the pads neither locks nor allocates.
        channel.stopPads();
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    EXPECT_FALSE (channel.isUpdatePending()) << "triggering the update locks and makes a system call";
    EXPECT_TRUE (channel.isMuted());
    EXPECT_TRUE (channel.isSolo());
    EXPECT_EQ (channel.getColorId(), 6);
    // Pumping the loop without moving the timers must change nothing: with no update triggered,
    // there is no message to deliver.
    quelbrane_testing::pumpFor (40);
    EXPECT_TRUE (log.empty()) << "listeners belong to the message thread";
    EXPECT_FALSE (static_cast<bool> (ChannelRig::stored (rowId, "isMute")));

    // The next meter tick on the message thread carries out what was left.
    setup.rig.advanceTimers (MixerChannel::meterIntervalMs);
    // The listeners and the pads' colour posts arrive through the message loop: wait for
    // them (bounded), then pump on so that a second call would show.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
        // Family 8, instance 10 is the pad of column 2 in the last row. Its post is waited for
        // together with the two listener calls.
        return log.size() >= 2 && ! setup.log.ofAddress (8, 10, quelbrane_engine::Pad::colorIdControl).empty();
    }));
    quelbrane_testing::pumpFor (40);
    // Mute comes before solo, and each is told once, although the values were set earlier on
    // another thread.
    EXPECT_EQ (log, (std::vector<std::string> { "a:mute=1.000", "a:solo=1.000" }));
    EXPECT_TRUE (calls.onMessageThread);
    EXPECT_TRUE (static_cast<bool> (ChannelRig::stored (rowId, "isMute")));
    EXPECT_TRUE (static_cast<bool> (ChannelRig::stored (rowId, "isSolo")));
    EXPECT_EQ (static_cast<int> (ChannelRig::stored (rowId, "colorId")), 6);
    for (int row = 0; row < 10; ++row)
    {
        const auto colours = setup.log.ofAddress (8, row + 1, quelbrane_engine::Pad::colorIdControl);
        ASSERT_FALSE (colours.empty()) << row;
        EXPECT_EQ (colours.back(), ControlValue::integer (6)) << row;
    }
    channel.removeListener (&calls);
}

// Each value set is told, not just the last one: a listener that mirrors the mute must see the
// same sequence. The message thread's own call may not overtake values that other threads set
// before it.
TEST (MixerChannelMute, ListenersHearEveryValueInTheOrderItWasSet)
{
    ChannelRig setup;
    auto& channel = setup.channel (3);
    const auto rowId = setup.makeColumnRow (3);
    ASSERT_TRUE (channel.attachRow (ChannelRig::columnItem (rowId)));
    quelbrane_testing::pumpFor (40);
    std::vector<std::string> log;
    ChannelCalls calls (log, "a");
    channel.addListener (&calls);

    // A control thread sets true and false; the message thread sets true before the
    // update ran; then a control thread sets solo on and the message thread off.
    std::thread ([&] {
        channel.setMute (true);
        // Joining here fixes the order in which the values were set. The pump has not run yet, so
        // those two are still waiting when this thread sets the third.
        channel.setMute (false);
    }).join();
    channel.setMute (true);
    std::thread ([&] { channel.setSolo (true); }).join();
    channel.setSolo (false);
    quelbrane_testing::pumpFor (60);

    EXPECT_EQ (log, (std::vector<std::string> { "a:mute=1.000", "a:mute=0.000", "a:mute=1.000", "a:solo=1.000", "a:solo=0.000" }));
    EXPECT_TRUE (static_cast<bool> (ChannelRig::stored (rowId, "isMute")));
    channel.removeListener (&calls);
}
} // namespace mixer_channel_test

//==============================================================================
// "StopPads" through the whole session: a pack sets the session's quantise, two pads of a
// column play and a third is loaded but stopped; the control stops the two on the session's
// next boundary (armed the stop's lead ahead of it, so their fade is over by then) or, with no
// quantise, in the next block, and leaves the third alone.

namespace mixer_channel_stop_pads_test
{
using quelbrane_engine::MixerChannel;
using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;
using session_services_test::servicesBlock;

// At this tempo a beat lasts half a second, and the test works out its boundaries in samples from
// it.
constexpr double stopPadsTempo = 120.0;
constexpr int stopPadsColumn = 2;
constexpr int stopPadsRows = 3;
// The last of the three rows has media like the others but is not pressed, so a stop that reached
// too far would show on it.
constexpr int stopPadsIdleRow = 2;
// The distance in samples between an armed stop and the boundary it is meant for, so the fade can
// run out before the beat.
constexpr std::int64_t stopPadsLead = Pad::stopLeadBlocks * servicesBlock;
/** The pads' own quantise once they play (four beats): a stop that took it instead of the
    session's would land elsewhere. */
constexpr int stopPadsOwnQuantize = 6;

/** The session with a loaded pack of the given quantise, rows 0..2 of the column placed with
    the rig's constant media, and the session's output kept sample by sample. */
struct StopPadsSession
{
    // Builds the pack's rows, loads the pack and brings the pads to a state where they can loop.
    // Fatal assertions cannot be used in a constructor, so failures are gathered in loaded, which
    // the test has to check before anything else.
    explicit StopPadsSession (double packQuantize) : rig (session_rig::withoutDrumming(), 36.0)
    {
        const auto packId = pack_testing::insertPack ("StopPads" + juce::String (packQuantize), stopPadsTempo, packQuantize);
        const auto sessionId = pack_testing::insertSession (packId, 4, 4, true);
        const auto loopGrid = pack_testing::insertGrid (sessionId, 0);
        pack_testing::insertGrid (sessionId, 1);
        const auto track = pack_testing::insertTrack (rig.media);
        for (int c = 0; c < 4; ++c)
            pack_testing::insertColumn (sessionId, c);
        for (int row = 0; row < stopPadsRows; ++row)
            pack_testing::insertPad (loopGrid, track, stopPadsColumn, row);
        rig.session->loadSamplePack (packId);
        loaded = rig.session->getLoadedPackId() == packId;
        // The wait stands on the left of the &&, so each pad is waited for even after an earlier
        // one has failed.
        for (int row = 0; row < stopPadsRows; ++row)
            loaded = pad_load_wait::waitForPadLoad (pad (row)) && loaded;
        // The placement's play mode reaches the pad once the pad's event relay has told it
        // that its processor holds the media.
        const auto placed = [this] {
            for (int row = 0; row < stopPadsRows; ++row)
                if (pad (row).getPlayModeId() != Pad::oneShotMode)
                    return false;
            return true;
        };
        // Audio and timers have to run for the relay to work, so each round renders a block and
        // moves the timers by 20 ms. After 20 rounds it gives up, and the check below turns that
        // into loaded being false.
        for (int round = 0; round < 20 && ! placed(); ++round)
        {
            record();
            rig.advanceTimers (20.0);
        }
        loaded = placed() && loaded;
        // Done once the placement's one-shot mode has arrived. Set any earlier, the loop mode
        // would be overwritten by it.
        for (int row = 0; row < stopPadsRows; ++row)
            pad (row).setPlayModeId (Pad::loopMode);
        // The column's pads play together.
        rig.session->setExclusiveMode (3);
    }

    Pad& pad (int row) { return rig.loop (stopPadsColumn, row); }
    PadAudioProcessor& processor (int row) { return *pad (row).getAudioProcessor(); }

    // Every block of the test goes through here. Output that was rendered past it would be missing
    // from the vector and shift all later indices.
    void record()
    {
        rig.render();
        const auto* data = rig.buffer.getReadPointer (0);
        output.insert (output.end(), data, data + rig.buffer.getNumSamples());
    }

    std::int64_t clockSamples() { return rig.clock().getSampleCount(); }

    // Works in whole blocks, so it may pass the sample asked for by up to one block less a sample.
    // The clock must be running, since otherwise the condition stays true and the loop does not
    // end.
    void recordUntil (std::int64_t clockSample)
    {
        while (clockSamples() < clockSample)
            record();
    }

    /** The output index of a clock sample. */
    std::int64_t outputIndex (std::int64_t clockSample) const { return clockZero + clockSample; }

    /** The last index in [from, output end) of channel 0 that is not 0; -1 when none. */
    std::int64_t lastSounding (std::int64_t from) const
    {
        // Goes backwards, so the first hit is the answer. The comparison with 0 is exact, which
        // lets the quietest fade sample still count as sound.
        for (auto i = static_cast<std::int64_t> (output.size()) - 1; i >= std::max<std::int64_t> (0, from); --i)
            if (output[static_cast<std::size_t> (i)] != 0.0f)
                return i;
        return -1;
    }

    /** The column's "StopPads" through the control centre's chain, as a controller sends it. */
    bool stopPads()
    {
        const control::ControlAddress address (control::ControlFamily (2), control::ControlInstance ((std::uint8_t) (stopPadsColumn + 1)),
                                               control::ControlSubIndex (0), control::ControlNumber (MixerChannel::stopPadsControl));
        return rig.centre->performAction (control::ControlCommand (address, control::ControlAction (control::ControlAction::Trigger)),
                                          control::Modifiers());
    }

    /** The pad that was never pressed: stopped, nothing armed. */
    void expectIdleLeftAlone()
    {
        EXPECT_FALSE (pad (stopPadsIdleRow).isPlaying());
        EXPECT_FALSE (pad (stopPadsIdleRow).isQuantizePending());
        EXPECT_EQ (pad (stopPadsIdleRow).getTargetState(), -1);
        EXPECT_EQ (processor (stopPadsIdleRow).getPlayState(), PadAudioProcessor::stopped);
    }

    session_services_test::ServicesRig rig;
    bool loaded = false;
    std::vector<float> output;
    std::int64_t clockZero = 0;
};

// Runs once with a beat as the session's quantise and once with none. The test works out the block
// in which the stop must act, checks that both pads play right up to it, and then finds the last
// sounding sample in the output.
TEST (MixerChannelStopPads, PlayingPadsStopOnTheSessionsNextBoundaryAndOthersAreLeft)
{
    constexpr int beatIndex = 4;
    for (const double packQuantize : { 1.0, 0.0 })
    {
        SCOPED_TRACE (testing::Message() << "session quantise " << packQuantize);
        const bool quantized = packQuantize > 0.0;
        StopPadsSession s (packQuantize);
        ASSERT_TRUE (s.loaded);
        ASSERT_DOUBLE_EQ (s.rig.session->getQuantize(), packQuantize);

        // The clock starts between two blocks: its sample 0 is the next block's first.
        s.clockZero = static_cast<std::int64_t> (s.output.size());
        s.rig.session->startClockOnPlay();
        s.record();
        ASSERT_TRUE (s.rig.clock().isRunning());
        ASSERT_EQ (s.clockSamples(), servicesBlock);

        // Two pads start (on the next beat with the pack's quantise), the third stays put.
        session_services_test::ServicesRig::press (s.pad (0));
        session_services_test::ServicesRig::press (s.pad (1));
        // A beat to reach the quantised start, and four more blocks so the pads are well under
        // way.
        s.recordUntil (s.clockSamples()
                       + static_cast<std::int64_t> (session_services_test::stepSamples (beatIndex, stopPadsTempo)) + 4 * servicesBlock);
        s.rig.advanceTimers (20.0);
        for (const int row : { 0, 1 })
        {
            ASSERT_TRUE (s.pad (row).isPlaying()) << row;
            ASSERT_EQ (s.processor (row).getPlayState(), PadAudioProcessor::playing) << row;
            // Changed only after the start, so the start itself still followed the pack's
            // quantise. From here a stop that used the pads' own four beats would come at another
            // place.
            s.pad (row).setOwnQuantize (stopPadsOwnQuantize, false);
        }
        s.expectIdleLeftAlone();

        // The next beat whose boundary is not one of the pads' own four beats, so the
        // session's quantise and theirs cannot give the same block.
        const auto step = session_services_test::stepSamples (beatIndex, stopPadsTempo);
        // Gives the block start at which to send the stop and the sample at which it must act.
        // Without a quantise no lead is asked for, as there is no boundary to be silent by.
        auto stop = session_services_test::nextArming (s.clockSamples(), quantized ? beatIndex : Pad::quantizeNone, stopPadsTempo,
                                                       quantized ? stopPadsLead : 0);
        // The fire point lies one lead ahead of its beat, so adding the lead and dividing by the
        // beat's length gives the beat's number.
        const auto beatOf = [&] (const session_services_test::Arming& arming) {
            return std::llround (static_cast<long double> (arming.fireAt + stopPadsLead) / step);
        };
        // If the next beat were number 8, the pads' own quantise would allow it as well. The
        // search then goes on one block later and finds beat 9, which only the session's quantise
        // allows.
        if (quantized && beatOf (stop) % 4 == 0)
            stop = session_services_test::nextArming (stop.armAt + servicesBlock, beatIndex, stopPadsTempo, stopPadsLead);
        if (quantized)
        {
            ASSERT_NE (beatOf (stop) % 4, 0);
            // Works out the fire point a second way, as a check on the helper: the beat rounded up
            // to a sample, less the lead. The tiny subtraction keeps a product that is a hair
            // above a whole sample from being rounded up to the next.
            ASSERT_EQ (static_cast<std::int64_t> (std::ceil (beatOf (stop) * step - 1.0e-9L)) - stopPadsLead, stop.fireAt);
        }
        s.recordUntil (stop.armAt);
        // The wait stops at block ends, so equality shows that the arming point is one and that
        // the stop is sent between two blocks.
        ASSERT_EQ (s.clockSamples(), stop.armAt);
        ASSERT_TRUE (s.stopPads());

        for (const int row : { 0, 1 })
        {
            // With a quantise the stop is armed, so target 0 is pending. Without one nothing stays
            // armed, and the target reads -1.
            EXPECT_EQ (s.pad (row).isQuantizePending(), quantized) << row;
            EXPECT_EQ (s.pad (row).getTargetState(), quantized ? 0 : -1) << row;
        }
        s.expectIdleLeftAlone();

        // Both pads play up to the block that holds the armed stop, and that block's fade
        // (one block in LOOP mode) stops them; with no quantise that is the next block.
        const auto stopBlock = stop.fireAt / servicesBlock * servicesBlock;
        if (! quantized)
        {
            EXPECT_EQ (stopBlock, stop.armAt);
        }
        // Each block before the stop's is rendered and checked separately, so a stop that comes
        // too early fails at the block where it happened.
        while (s.clockSamples() < stopBlock)
        {
            s.record();
            for (const int row : { 0, 1 })
                ASSERT_EQ (s.processor (row).getPlayState(), PadAudioProcessor::playing)
                    << row << " stopped before the block of " << stop.fireAt << " (at " << s.clockSamples() << ")";
        }
        // The one block that holds the stop. Its fade fills the block, so the pads must be stopped
        // when it has been rendered.
        s.record();
        for (const int row : { 0, 1 })
            EXPECT_EQ (s.processor (row).getPlayState(), PadAudioProcessor::stopped) << row << " not stopped in the block of " << stop.fireAt;

        // The output's last sounding sample is the stop block's last (its fade's last gain is
        // one step above 0), behind the limiter's look-ahead; after it the column is silent,
        // so the pad left alone did not start either.
        for (int i = 0; i < 4; ++i)
            s.record();
        s.rig.advanceTimers (20.0);
        // The stop block's last sample as an output index, moved back by the limiter's delay. A
        // fade one sample shorter or longer would miss it.
        const auto expectedLast = s.outputIndex (stopBlock + servicesBlock - 1) + session_services_test::limiterLatency;
        EXPECT_EQ (s.lastSounding (s.outputIndex (stopBlock)), expectedLast);
        if (quantized)
        {
            // Counts in clock samples, before the limiter's delay: the block with the fade is over
            // ahead of the beat itself.
            EXPECT_LT (stopBlock + servicesBlock, stop.fireAt + stopPadsLead) << "silent by the boundary";
        }
        for (const int row : { 0, 1 })
        {
            EXPECT_FALSE (s.pad (row).isPlaying()) << row;
            EXPECT_FALSE (s.pad (row).isQuantizePending()) << row;
        }
        s.expectIdleLeftAlone();
    }
}
} // namespace mixer_channel_stop_pads_test
