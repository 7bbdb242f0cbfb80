/*
 * Checks a column of the audio graph from the outside: its parameter table, its unit conversions,
 * its filter macro and loop roll, its mute and on/off logic, its exchange with host parameters and
 * its pad list. Many tests follow one pattern: build a ColumnRig, change a parameter or flag,
 * render one block, then read the state back, because much of a column's work happens in the block
 * rather than in the setter. The two listener classes record what is announced and when, which a
 * read after the block could not show. Conversions that are static functions are tested from
 * tables of cases without a rig.
 */
#include "engine/graph/processors/GroupAudioProcessor.h"

#include "audio_engine/processors/EQAudioProcessor.h"
#include "effects/fx/BiFilterFx.h"
#include "effects/fx/BuiltInPresets.h"
#include "effects/fx/LoopRollFx.h"
#include "effects/fx/MultiMacroFx.h"
#include "effects/fx/TweakSheetModel.h"
#include "effects/fx/TweakSheets.h"
#include "engine/graph/processors/MeterPosition.h"
#include "engine/graph/processors/tests/GroupAudioProcessorTestRig.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace group_test
{
namespace
{
    /** Records the parameter notifications it hears and the thread it heard them on. */
    class ColumnParameterLog : public juce::AudioProcessorListener
    {
    public:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.push_back ({ index, value });
            // The flag is sticky: one call on another thread turns it false for good. It starts
            // true, so an empty log passes as well and a test has to check the number of changes
            // first.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::vector<std::pair<int, float>> changes;
        bool onMessageThread = true;
    };

    /** The filter's "Active filter" as the filter reports it at each of its change
        notifications. */
    class ColumnFilterSideLog : public fx::TweakableListener
    {
    public:
        // Registers for the object's whole life and unregisters in the destructor, so the filter
        // must outlive the log. Declaring the log after the rig gives that order.
        explicit ColumnFilterSideLog (fx::Fx& filterToWatch) : filter (filterToWatch) { filter.addListener (this); }
        ~ColumnFilterSideLog() override { filter.removeListener (this); }
        // Reads the value inside the callback, so several writes within one block are kept as
        // separate entries in the order they were made.
        void tweakableChanged (fx::Tweakable&) override { sides.push_back (filter.getTweak (1).getFirstValue()); }

        std::vector<double> sides;

    private:
        fx::Fx& filter;
    };

    // Looks a tweak up by name and reads one of its values. An unknown name fails the test without
    // aborting it and gives NaN, which also fails the caller's equality or tolerance check, and
    // getTweak is not reached with a negative index.
    double columnTweak (fx::Tweakable& target, const juce::String& name, int value = 0)
    {
        const int index = target.findTweak (name);
        EXPECT_GE (index, 0) << name;
        return index < 0 ? std::numeric_limits<double>::quiet_NaN() : target.getTweak (index).getDouble (value);
    }
} // namespace

TEST (GroupAudioProcessor, CreatesTheElevenColumnParametersInTableOrder)
{
    ColumnRig rig (0);
    auto& column = *rig.column;
    struct Row
    {
        const char* name;
        float defaultValue;
    };
    // The order of the rows is the parameter index, so moving a row means moving the matching
    // constant in GroupAudioProcessor too.
    const Row rows[] { { "Gain", 0.5f }, { "Volume", 1.0f }, { "Mute", 0.0f }, { "EqHi", 0.5f }, { "EqMid", 0.5f }, { "EqLow", 0.5f },
                       { "BiFilter", 0.5f }, { "Roll", 0.0f }, { "Roll Value", 0.0f }, { "Need FFT On Past", 0.0f },
                       { "Need Past Audio", 0.0f } };
    ASSERT_EQ (column.getNumParameters(), GroupAudioProcessor::numColumnParameters);
    for (int i = 0; i < GroupAudioProcessor::numColumnParameters; ++i)
    {
        EXPECT_EQ (column.getParameterName (i), rows[i].name);
        EXPECT_EQ (column.getParameterValue (i), rows[i].defaultValue) << rows[i].name;
        // For the column's own parameters the mapping is the identity, 0 to 10. The first index
        // past the table and a negative one both give -1.
        EXPECT_EQ (column.columnParameterIndexOf (i), i);
    }
    EXPECT_EQ (column.columnParameterIndexOf (11), -1);
    EXPECT_EQ (column.columnParameterIndexOf (-1), -1);
    EXPECT_EQ (column.getName(), "Col1");
    EXPECT_EQ (column.getTotalNumInputChannels(), 0);
    EXPECT_EQ (column.getTotalNumOutputChannels(), 2);
    // Unity gain lies at half travel, which leaves a factor of two above it: a normal of 1.0
    // doubles the level.
    EXPECT_EQ (GroupAudioProcessor::gainNormalOfDb (0.0), 0.5f);
}

TEST (GroupAudioProcessor, NamesItsPadsAfterTheColumnAndStretchesOnlyInGridColumns)
{
    graph_test::FakeGraphSession session;
    DrumPadSet drumPads;
    // The second argument is the zero-based column index and the third the pad count. With the
    // default edition index 9 is still a grid column and index 10 a drum column; the edition given
    // to the last one makes index 8 a drum column.
    GroupAudioProcessor grid ("Col3", 2, 3, nullptr, nullptr, session, drumPads);
    GroupAudioProcessor lastGrid ("Col10", 9, 1, nullptr, nullptr, session, drumPads);
    GroupAudioProcessor drum ("Hand1", 10, 2, nullptr, nullptr, session, drumPads);
    GroupAudioProcessor videoDrum ("Hand1", 8, 1, nullptr, nullptr, session, drumPads, { 8, true });

    // Stops the test on a wrong count, since getPad returns null outside the list and the lines
    // below dereference its result.
    ASSERT_EQ (grid.getPadCount(), 3);
    EXPECT_EQ (grid.getPad (0)->getName(), "Col3Pad1");
    // Pad names count from 1 while getPad counts from 0, so index 2 is "Pad3".
    EXPECT_EQ (grid.getPad (2)->getName(), "Col3Pad3");
    EXPECT_FALSE (grid.isDrumColumn());
    EXPECT_FALSE (lastGrid.isDrumColumn());
    EXPECT_TRUE (grid.getPad (0)->isTimeStretching());
    EXPECT_TRUE (drum.isDrumColumn());
    EXPECT_FALSE (drum.getPad (1)->isTimeStretching());
    EXPECT_EQ (drum.getPad (1)->getName(), "Hand1Pad2");
    EXPECT_TRUE (videoDrum.isDrumColumn());
    // A new column renders nothing until the session sets its pad limit.
    EXPECT_EQ (grid.getProcessedPadCount(), 0);
}

// Two limits meet here. Downwards the request stops at -12 dB; upwards the parameter is full at
// 1.0, which is reached at about 6.02 dB, so 12 and 20 dB both read back as 6.02.
TEST (GroupAudioProcessor, SetGainDbClampsToTwelveDecibelsAndTheGainNormal)
{
    ColumnRig rig (0);
    auto& column = *rig.column;
    struct Case
    {
        double db;
        float gain;
        double readBack;
    };
    const double top = 20.0 * std::log10 (2.0); // "Gain" 1.0, the loudest the normal holds
    // The normal is 0.5 x 10^(dB / 20). For -12 dB that is 0.5 x 0.2512 = 0.1256, and -40 dB ends
    // on the same value because it is first raised to -12.
    const Case cases[] {
        { 20.0, 1.0f, top },
        { 12.0, 1.0f, top },
        { top, 1.0f, top },
        { 0.0, 0.5f, 0.0 },
        { -12.0, static_cast<float> (0.5 * std::pow (10.0, -0.6)), -12.0 },
        { -40.0, static_cast<float> (0.5 * std::pow (10.0, -0.6)), -12.0 },
    };
    for (const auto& c : cases)
    {
        column.setGainDb (c.db);
        EXPECT_FLOAT_EQ (column.getParameterValue (GroupAudioProcessor::gainParameter), c.gain) << c.db;
        EXPECT_NEAR (column.getGainDb(), c.readBack, 1.0e-5) << c.db;
    }

    // Writing the parameter directly goes round the -12 dB floor of setGainDb, so silence can be
    // reached and reads back as minus infinity. The static conversion has no such floor either.
    column.setParameterValue (GroupAudioProcessor::gainParameter, 0.0f, false);
    EXPECT_EQ (column.getGainDb(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (GroupAudioProcessor::gainNormalOfDb (-std::numeric_limits<double>::infinity()), 0.0f);
}

TEST (GroupAudioProcessor, VolumeAndGainSettersNotifyOnlyOnChange)
{
    ColumnRig rig (0);
    auto& column = *rig.column;
    ColumnParameterLog log;
    column.addListener (&log);

    // 1.0 is the default volume and 0 dB the default gain, so two of the four setter calls change
    // nothing and must stay silent. The other two arrive without a dispatch, as the setters run on
    // the test's own thread.
    column.setVolume (1.0f);
    EXPECT_TRUE (log.changes.empty());
    column.setVolume (0.25f);
    column.setGainDb (0.0);
    column.setGainDb (6.0);
    // The column holds a plain pointer to the log, and the log is destroyed before the rig, so it
    // has to be taken off the list here.
    column.removeListener (&log);

    ASSERT_EQ (log.changes.size(), 2u);
    EXPECT_EQ (log.changes[0], (std::pair<int, float> { GroupAudioProcessor::volumeParameter, 0.25f }));
    // The value is left out of this comparison because 6 dB has no round normal (about 0.9976);
    // the next line checks it in decibels.
    EXPECT_EQ (log.changes[1].first, GroupAudioProcessor::gainParameter);
    EXPECT_NEAR (column.getGainDb(), 6.0, 1.0e-5);
}

TEST (GroupAudioProcessor, EqualiserBandsReachTheEqualiserAndTheirParameters)
{
    ColumnRig rig (0);
    auto& column = *rig.column;
    // Bands are numbered from low to high, but the parameter table runs from EqHi to EqLow, so
    // this array does the crossing over.
    const int parameters[] { GroupAudioProcessor::eqLowParameter, GroupAudioProcessor::eqMidParameter,
                             GroupAudioProcessor::eqHiParameter };
    const float values[] { 0.2f, 0.65f, 0.9f };
    for (int band = 0; band < 3; ++band)
    {
        column.setEqBand (band, values[band]);
        EXPECT_NEAR (column.getEqBand (band), values[band], 1.0e-5) << band;
        // No block is rendered in between: setEqBand reaches the equaliser at once. Values read
        // back through it are compared with a tolerance, while the parameter must hold the very
        // float that was set.
        EXPECT_NEAR (column.getEqualiser().getGainNormalised (band), values[band], 1.0e-5) << band;
        EXPECT_EQ (column.getParameterValue (parameters[band]), values[band]) << band;
    }
    // A band outside 0 to 2 is ignored on writing and reads as 0. Reading band 0 again afterwards
    // shows that the refused writes did not land on a neighbour.
    column.setEqBand (3, 0.1f);
    column.setEqBand (-1, 0.1f);
    EXPECT_EQ (column.getEqBand (3), 0.0f);
    EXPECT_EQ (column.getEqBand (-1), 0.0f);
    EXPECT_NEAR (column.getEqBand (0), 0.2f, 1.0e-5);
}

TEST (GroupAudioProcessor, RollTableConvertsBothWays)
{
    struct Case
    {
        float value;
        double beats;
    };
    // Values between two steps go to the nearer one in these cases: 0.44 gives half a beat just as
    // 0.4 does, while 0.96 already counts as 1.0, which stands for no length.
    const Case beatsOf[] { { 0.0f, 0.0625 }, { 0.3f, 1.0 / 3.0 }, { 0.4f, 0.5 }, { 0.44f, 0.5 }, { 0.9f, 16.0 },
                           { 0.96f, 0.0 }, { 1.0f, 0.0 } };
    for (const auto& c : beatsOf)
        EXPECT_DOUBLE_EQ (GroupAudioProcessor::rollBeatsOf (c.value), c.beats) << c.value;

    // The same struct with its roles swapped: beats go in and the normal is expected. 0.3333 is
    // accepted for a third, and 3.0, which matches no step, gives 1.0. The two directions are not
    // exact inverses: 0 beats gives 0.0, yet 0.0 converts back to 0.0625 beats.
    const Case normalOf[] { { 0.0f, 0.0625 }, { 0.3f, 1.0 / 3.0 }, { 0.3f, 0.3333 }, { 0.9f, 16.0 }, { 1.0f, 3.0 },
                            { 0.0f, 0.0 }, { 0.0f, -1.0 } };
    for (const auto& c : normalOf)
        EXPECT_FLOAT_EQ (GroupAudioProcessor::rollNormalOfBeats (c.beats), c.value) << c.beats;
}

TEST (GroupAudioProcessor, MeterPositionFollowsTheDecibelStretches)
{
    struct Case
    {
        double db;
        float position;
    };
    // Full scale sits at 0.85, leaving room above it. The scale flattens downwards: the 10 dB from
    // -20 to -30 take 0.17 of the meter, those from -50 to -60 just 0.0425. At -70.5 dB the
    // position is 0.
    const Case cases[] { { 0.0, 0.85f },        { -20.0, 0.425f },     { -30.0, 0.255f },    { -40.0, 0.1275f },
                         { -50.0, 0.06375f },   { -60.0, 0.02125f },   { -65.0, 0.010625f }, { -70.5, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (quelbrane_engine::levelToMeterPosition (static_cast<float> (std::pow (10.0, c.db / 20.0))), c.position, 1.0e-5)
            << c.db;
    // Zero and negative levels have no logarithm, so they are checked apart from the table and
    // must give the bottom of the meter.
    EXPECT_EQ (quelbrane_engine::levelToMeterPosition (0.0f), 0.0f);
    EXPECT_EQ (quelbrane_engine::levelToMeterPosition (-1.0f), 0.0f);
}

TEST (GroupAudioProcessor, TheBuiltInFilterSheetIsWholeAndCarriesTheTabledValues)
{
    const auto sheet = resources::get (fx::columnFilterSheetName);
    ASSERT_TRUE (sheet.exists());
    // The size adds up from its parts: a 24-byte header, 153 records of 80 bytes (12240) and an
    // 8-byte trailer make 12272.
    EXPECT_EQ (sheet.size, 12272u);
    // The false tells the stream not to copy, so it reads straight from the resource's memory.
    juce::MemoryInputStream stream (sheet.data, sheet.size, false);
    fx::TweakSheetModel model;
    ASSERT_TRUE (model.read (stream)) << fx::describeTweakSheetError (model.getLastError());
    EXPECT_EQ (model.getHeader(), (std::array<std::uint32_t, 6> { 12272, 24, 256, 2, 153, 12240 }));
    EXPECT_EQ (model.getNumRecords(), 153u);
    const auto* recordBytes = reinterpret_cast<const std::uint8_t*> (sheet.data) + 24;
    EXPECT_EQ (model.getTrailer()[0], 8u);
    // The checksum covers the records alone, without header or trailer, which is why the pointer
    // above skips 24 bytes.
    EXPECT_EQ (model.getTrailer()[1], fx::tweakSheetChecksum (recordBytes, 153 * 80));

    // The column's macro holds the sheet as loaded (no block has run yet).
    ColumnRig rig (0);
    // Rendering first would spoil these checks: a block copies "BiFilter", 0.5 by default, into
    // both "Amount" values and replaces the sheet's 0.395.
    auto& macro = rig.column->getFilterMacro();
    EXPECT_EQ (columnTweak (macro, "Power"), 1.0);
    EXPECT_EQ (columnTweak (macro, "Amount", 0), 0.395);
    EXPECT_EQ (columnTweak (macro, "Amount", 1), 0.395);

    struct Base
    {
        const char* name;
        double value;
    };
    const Base bases[] { { "Wet/Dry", 1.0 },
                         { "Active filter", 0.0 },
                         { "Low filter cutoff", 0.8537440755239161 },
                         { "Low filter reso", 0.22497723305051204 },
                         { "High filter cutoff", 0.0 },
                         { "High filter reso", 0.3307692307692307 } };
    for (const auto& base : bases)
    {
        // The flag is needed because a name missing from the sheet would otherwise run through the
        // loop without a single comparison and pass.
        bool found = false;
        for (const auto& record : model.getRecords())
            if (record.getName() == base.name)
            {
                found = true;
                EXPECT_EQ (record.value, base.value) << base.name;
            }
        EXPECT_TRUE (found) << base.name;
    }
    // These two have no base value in the sheet, although the table below expects modulation
    // records for them.
    for (const auto* name : { "Input gain", "Output gain" })
        for (const auto& record : model.getRecords())
            EXPECT_NE (record.getName(), name);

    // The order matches values[9] below. A record's name is the tweak and the field run together,
    // such as "Wet/DryAmount", and valueIndex tells macro 0 from macro 1.
    const char* fields[] { "Amount", "Active", "Invert", "Min", "Max", "Begin", "End", "Curvature", "Asymmetry" };
    struct Modulation
    {
        const char* tweak;
        int macro;
        double values[9];
    };
    // Sixteen rows of nine fields cover 144 of the 153 records. The numbers are rounded to about
    // ten decimals, hence the tolerance of 5.0e-11, half a unit in the tenth.
    const Modulation table[] {
        { "Wet/Dry", 0, { 0.395, 1, 1, 0, 1, 0.4846153846, 0.4923076923, 0, 0.1230769231 } },
        { "Wet/Dry", 1, { 0.395, 1, 0, 0, 1, 0.5153846154, 0.5153846154, 0, 0 } },
        { "Active filter", 0, { 0.395, 1, 0, 0, 1, 0, 1, 0, 0 } },
        { "Active filter", 1, { 0.395, 0, 0, 0, 1, 0, 1, 0, 0 } },
        { "Low filter cutoff", 0, { 0.395, 1, 0, 0.02307692308, 0.9538461538, 0, 0.4846153846, 0.07692307692, 0.07692307692 } },
        { "Low filter cutoff", 1, { 0.395, 0, 0, 0, 1, 0, 1, 0, 0 } },
        { "Low filter reso", 0, { 0.395, 1, 0, 0, 0.6153846154, 0.01538461538, 0.4615384615, -0.1384615385, 1 } },
        { "Low filter reso", 1, { 0.395, 1, 1, 0, 0.5692307692, 0.3692307692, 0.4461538462, 0.04615384615, -0.4153846154 } },
        { "High filter cutoff", 0, { 0.395, 1, 0, 0, 1, 0.5076923077, 1, 0.1076923077, 1 } },
        { "High filter cutoff", 1, { 0.395, 0, 0, 0, 1, 0, 1, 0, 0 } },
        { "High filter reso", 0, { 0.395, 1, 0, 0.3307692308, 1, 0.4769230769, 0.8769230769, 0.1384615385, -0.3538461538 } },
        { "High filter reso", 1, { 0.395, 1, 1, 0.5230769231, 1, 0.5153846154, 1, -0.1384615385, -0.8923076923 } },
        { "Input gain", 0, { 0.395, 0, 0, 0, 1, 0, 1, 0, 0 } },
        { "Input gain", 1, { 0.395, 0, 0, 0, 1, 0, 1, 0, 0 } },
        { "Output gain", 0, { 0.395, 0, 0, 0, 1, 0, 1, 0, 0 } },
        { "Output gain", 1, { 0.395, 0, 0, 0, 1, 0, 1, 0, 0 } },
    };
    for (const auto& row : table)
        for (int f = 0; f < 9; ++f)
        {
            const juce::String name = juce::String (row.tweak) + fields[f];
            bool found = false;
            for (const auto& record : model.getRecords())
                if (record.getName() == name && record.valueIndex == row.macro)
                {
                    found = true;
                    EXPECT_NEAR (record.value, row.values[f], 5.0e-11) << name << " " << row.macro;
                }
            EXPECT_TRUE (found) << name << " " << row.macro;
            // The same number is checked a second time in the loaded macro, so a sheet that reads
            // correctly but is applied to the wrong tweak still fails.
            EXPECT_NEAR (columnTweak (macro, name, row.macro), row.values[f], 5.0e-11) << name << " " << row.macro;
        }
}

TEST (GroupAudioProcessor, BiFilterSelectsTheFilterSideWithADeadBandAroundTheMiddle)
{
    // What the column writes to the filter's "Active filter" is the first value the filter
    // reports after a change; the macro's curves then drive it on from "Amount", and with
    // the built-in sheet they keep the filter off (and dry) up to 0.01 from the middle.
    struct Case
    {
        float value;
        double written;
        std::int32_t mode;
    };
    // Two thresholds show here. The column's own dead band ends between 0.004 and 0.006 from the
    // middle: 0.504 writes 0.5 but 0.506 writes 1.0. At 0.506 the mode is still off and at 0.52 it
    // is high-pass. The last case comes back from 0.1, so it tests the return to the middle rather
    // than the starting state.
    const Case cases[] {
        { 0.5f, 0.5, audio::BiFilterUnit::modeOff },        { 0.504f, 0.5, audio::BiFilterUnit::modeOff },
        { 0.496f, 0.5, audio::BiFilterUnit::modeOff },      { 0.506f, 1.0, audio::BiFilterUnit::modeOff },
        { 0.494f, 0.0, audio::BiFilterUnit::modeOff },      { 0.52f, 1.0, audio::BiFilterUnit::modeHighPass },
        { 0.8f, 1.0, audio::BiFilterUnit::modeHighPass },   { 0.48f, 0.0, audio::BiFilterUnit::modeLowPass },
        { 0.1f, 0.0, audio::BiFilterUnit::modeLowPass },    { 0.5f, 0.5, audio::BiFilterUnit::modeOff },
    };
    // One rig serves the whole table. Neighbouring cases must differ in value, because an
    // unchanged one writes nothing and the log would stay empty.
    ColumnRig rig (0);
    auto& column = *rig.column;
    auto& filter = column.getFilter();
    ColumnFilterSideLog log (filter);
    for (const auto& c : cases)
    {
        log.sides.clear();
        column.setParameterValue (GroupAudioProcessor::biFilterParameter, c.value, false);
        rig.render();
        // Must stop here when nothing was logged, as front() on an empty vector is undefined.
        ASSERT_FALSE (log.sides.empty()) << c.value;
        EXPECT_EQ (log.sides.front(), c.written) << c.value;
        const auto& amount = column.getFilterMacro().getTweak (fx::MultiMacroFx<2>::amountTweak);
        EXPECT_EQ (amount.getDouble (0), static_cast<double> (c.value)) << c.value;
        EXPECT_EQ (amount.getDouble (1), static_cast<double> (c.value)) << c.value;
        EXPECT_EQ (filter.getBiFilterUnit().getMode(), c.mode) << c.value;
    }

    // An unchanged value writes nothing.
    log.sides.clear();
    rig.render();
    EXPECT_TRUE (log.sides.empty());
}

TEST (GroupAudioProcessor, RollValueAtHalfABeatGivesTheLoopRollItsLength)
{
    // The test makes and prepares the loop roll itself and lends it to the rig as a raw pointer.
    // The inner scope ends the rig, and with it the column, before release() is called.
    core::Ref<fx::LoopRollFx> roll (new fx::LoopRollFx (std::make_unique<audio::LoopRollUnit>()));
    roll->prepare ({ ColumnRig::rate, ColumnRig::blockSize });
    {
        ColumnRig rig (0, 0, {}, nullptr, roll.get());
        auto& column = *rig.column;
        column.setTargetTempo (120.0);
        // 0.4 selects half a beat, but a length alone starts nothing: as long as "Roll" is 0 the
        // effect stays stopped and the reported length is 0.
        column.setParameterValue (GroupAudioProcessor::rollValueParameter, 0.4f, false);
        rig.render();
        EXPECT_EQ (column.getLastRollLengthMs(), 0.0f);
        EXPECT_EQ (roll->getPowerState(), fx::Fx::powerStopped);

        column.setParameterValue (GroupAudioProcessor::rollParameter, 1.0f, false);
        rig.render();
        // At 120 bpm a beat lasts 60000 / 120 = 500 ms, so half a beat is 250 ms.
        EXPECT_EQ (column.getLastRollLengthMs(), 250.0f);
        // The tweak holds the length on a linear scale with 10 ms at 0.0 and 6000 ms at 1.0, so
        // 250 ms becomes 240 / 5990, about 0.04.
        EXPECT_NEAR (roll->getParameterTweak (0).getFirstValue(), (250.0 - 10.0) / 5990.0, 1.0e-12);
        EXPECT_DOUBLE_EQ (roll->getLoopRollUnit().getLengthMs(), 250.0);
        EXPECT_EQ (roll->getPowerState(), fx::Fx::powerRunning);
        EXPECT_TRUE (roll->getLoopRollUnit().isRolling());

        // Halving the tempo during a roll doubles the length at the next block, although neither
        // roll parameter was touched.
        column.setTargetTempo (60.0);
        rig.render();
        EXPECT_EQ (column.getLastRollLengthMs(), 500.0f);
        EXPECT_DOUBLE_EQ (roll->getLoopRollUnit().getLengthMs(), 500.0);

        column.setParameterValue (GroupAudioProcessor::rollParameter, 0.0f, false);
        rig.render();
        EXPECT_EQ (column.getLastRollLengthMs(), 0.0f);
        EXPECT_EQ (roll->getPowerState(), fx::Fx::powerStopped);
        EXPECT_FALSE (roll->getLoopRollUnit().isRolling());
    }
    roll->release();
}

TEST (GroupAudioProcessor, OnOffStatesStepOncePerBlock)
{
    ColumnRig rig (0);
    auto& column = *rig.column;
    EXPECT_EQ (column.getFadeState(), GroupAudioProcessor::fadeOn);
    column.turnOn();
    EXPECT_EQ (column.getFadeState(), GroupAudioProcessor::fadeOn);
    column.turnOff();
    EXPECT_EQ (column.getFadeState(), GroupAudioProcessor::fadeTurningOff);
    // A request to turn on is ignored while the column is still turning off; it has to be made
    // again once the state is off, as happens further down.
    column.turnOn();
    EXPECT_EQ (column.getFadeState(), GroupAudioProcessor::fadeTurningOff);
    rig.render();
    EXPECT_EQ (column.getFadeState(), GroupAudioProcessor::fadeOff);
    // Mute follows one block late on the way out: the first block completes the fade state and the
    // next one sets the parameter.
    EXPECT_EQ (column.getParameterValue (GroupAudioProcessor::muteParameter), 0.0f);
    rig.render();
    EXPECT_EQ (column.getParameterValue (GroupAudioProcessor::muteParameter), 1.0f);
    EXPECT_TRUE (column.isMuted());

    column.turnOff();
    EXPECT_EQ (column.getFadeState(), GroupAudioProcessor::fadeOff);
    column.turnOn();
    EXPECT_EQ (column.getFadeState(), GroupAudioProcessor::fadeTurningOn);
    // The way back has no such delay. One block both completes the state and clears "Mute".
    rig.render();
    EXPECT_EQ (column.getFadeState(), GroupAudioProcessor::fadeOn);
    EXPECT_EQ (column.getParameterValue (GroupAudioProcessor::muteParameter), 0.0f);
    EXPECT_FALSE (column.isMuted());
}

TEST (GroupAudioProcessor, MuteRequestMutesUnlessTheColumnIsSolo)
{
    ColumnRig rig (0);
    auto& column = *rig.column;
    // The request is a flag of its own; the "Mute" parameter is worked out from it and from solo
    // during the block, hence the render before each check.
    column.setMuteRequest (true);
    EXPECT_TRUE (column.isMuteRequested());
    rig.render();
    EXPECT_EQ (column.getParameterValue (GroupAudioProcessor::muteParameter), 1.0f);
    // Solo wins over a standing mute request, which is not withdrawn here.
    column.setSolo (true);
    rig.render();
    EXPECT_EQ (column.getParameterValue (GroupAudioProcessor::muteParameter), 0.0f);
    // Both flags are cleared before the next block, so the request never acts without solo and the
    // column stays audible.
    column.setSolo (false);
    column.setMuteRequest (false);
    rig.render();
    EXPECT_EQ (column.getParameterValue (GroupAudioProcessor::muteParameter), 0.0f);

    // The performer's own write of "Mute" stands while the automatic value does not move.
    column.setParameterValue (GroupAudioProcessor::muteParameter, 1.0f, false);
    rig.render();
    EXPECT_EQ (column.getParameterValue (GroupAudioProcessor::muteParameter), 1.0f);
}

TEST (GroupAudioProcessor, NotificationsFromTheAudioThreadReachListenersOnTheMessageThread)
{
    ColumnRig rig (0);
    auto& column = *rig.column;
    ColumnParameterLog log;
    column.addListener (&log);
    column.setMuteRequest (true);
    rig.render();
    // The block has already changed the parameter, but its notification is held back, since
    // listeners must not be called from the audio thread.
    EXPECT_TRUE (log.changes.empty());
    // Delivers the held notification on the calling thread, so the test needs no running message
    // loop.
    column.dispatchPendingChange();
    column.removeListener (&log);
    ASSERT_EQ (log.changes.size(), 1u);
    EXPECT_EQ (log.changes[0], (std::pair<int, float> { GroupAudioProcessor::muteParameter, 1.0f }));
    EXPECT_TRUE (log.onMessageThread);
}

TEST (GroupAudioProcessor, HostParametersAreExchangedBothWays)
{
    ColumnRig rig (0);
    auto& column = *rig.column;
    // With no host parameters bound, syncing must be harmless and report no change.
    column.syncHostParameters();
    EXPECT_FALSE (column.takeHostChanged());

    const juce::NormalisableRange<float> unit (0.0f, 1.0f);
    juce::AudioParameterFloat volume ("volume", "Volume", unit, 1.0f);
    juce::AudioParameterFloat high ("high", "High", unit, 0.5f);
    juce::AudioParameterFloat mid ("mid", "Mid", unit, 0.5f);
    juce::AudioParameterFloat low ("low", "Low", unit, 0.5f);
    juce::AudioParameterFloat filter ("filter", "Filter", unit, 0.5f);
    // The order is fixed: volume, high, mid, low, filter. Their defaults equal the column's, so
    // the first sync finds nothing to carry over in either direction.
    column.bindHostParameters ({ &volume, &high, &mid, &low, &filter });

    const core::ScopedRealtimeThread audioThread;
    column.syncHostParameters();
    EXPECT_FALSE (column.takeHostChanged());

    // Host to column.
    volume = 0.25f;
    filter = 0.75f;
    column.syncHostParameters();
    EXPECT_EQ (column.getVolume(), 0.25f);
    EXPECT_EQ (column.getParameterValue (GroupAudioProcessor::biFilterParameter), 0.75f);
    EXPECT_TRUE (column.takeHostChanged());
    // Asking clears the flag, so a second call without another host change returns false.
    EXPECT_FALSE (column.takeHostChanged());

    // Column to host.
    column.setParameterValue (GroupAudioProcessor::eqHiParameter, 0.125f, false);
    column.setParameterValue (GroupAudioProcessor::eqLowParameter, 0.875f, false);
    column.syncHostParameters();
    EXPECT_EQ (high.get(), 0.125f);
    EXPECT_EQ (low.get(), 0.875f);
    EXPECT_EQ (mid.get(), 0.5f);
    // The flag reports changes coming from the host; values the column itself sent out do not
    // raise it.
    EXPECT_FALSE (column.takeHostChanged());

    // Nothing moves when neither side changed.
    column.syncHostParameters();
    EXPECT_FALSE (column.takeHostChanged());
    EXPECT_EQ (volume.get(), 0.25f);
}

TEST (GroupAudioProcessor, PadListAddsRemovesAndReplaces)
{
    ColumnRig rig (3);
    auto& column = *rig.column;
    column.setActivePadLimit (2);
    EXPECT_EQ (column.getProcessedPadCount(), 2);
    // The limit may exceed the list; the number of pads rendered is the smaller of the two, here
    // min (10, 3) = 3.
    column.setActivePadLimit (10);
    EXPECT_EQ (column.getProcessedPadCount(), 3);
    column.setActivePadLimit (0);
    EXPECT_EQ (column.getProcessedPadCount(), 0);

    EXPECT_EQ (column.getPad (-1), nullptr);
    EXPECT_EQ (column.getPad (3), nullptr);
    // Kept as a plain pointer so that the pad can be recognised as it changes owner through the
    // steps below.
    auto* second = column.getPad (1);

    column.addPad (std::make_unique<PadAudioProcessor> ("Extra", true, rig.session));
    EXPECT_EQ (column.getPadCount(), 4);
    // Adding raises the limit to the new pad count even though it was just set to 0, so the new
    // pad is rendered without another call.
    EXPECT_EQ (column.getActivePadLimit(), 4);
    EXPECT_EQ (column.getProcessedPadCount(), 4);
    EXPECT_EQ (column.getPad (3)->getName(), "Extra");

    // Adding a pad the column already holds changes nothing.
    column.addPad (std::unique_ptr<PadAudioProcessor> (second));
    EXPECT_EQ (column.getPadCount(), 4);
    EXPECT_EQ (column.getPad (1), second);

    // Ownership passes back to the caller and the limit shrinks with the list. Removing the same
    // pad again yields null; the pointer is still valid then because `removed` holds the pad.
    auto removed = column.removePad (second);
    EXPECT_EQ (removed.get(), second);
    EXPECT_EQ (column.getPadCount(), 3);
    EXPECT_EQ (column.getActivePadLimit(), 3);
    EXPECT_EQ (column.getProcessedPadCount(), 3);
    EXPECT_EQ (column.removePad (second), nullptr);

    // setPad hands back the pad it displaced, here the first one, and leaves the count as it was.
    auto back = column.setPad (0, std::move (removed));
    EXPECT_EQ (column.getPad (0), second);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getName(), "Col1Pad1");
    // An index outside the list is refused by returning the very pad that was passed in, so the
    // caller keeps it and nothing is lost.
    auto refused = column.setPad (7, std::move (back));
    ASSERT_NE (refused, nullptr);
    EXPECT_EQ (refused->getName(), "Col1Pad1");
    EXPECT_EQ (column.getPadCount(), 3);
}
} // namespace group_test
