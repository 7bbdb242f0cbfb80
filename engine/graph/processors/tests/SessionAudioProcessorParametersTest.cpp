/*
 * Pins down the plain data types that a session is controlled through, without rendering any
 * audio. The first tests walk the parameter table and check the conversions between its normalized
 * values and decibels, tempo and roll lengths. The rest check how the feature flags set the grid
 * size, and which entries the pad-state table and the pad move queue accept or refuse. Each test
 * builds its own objects, so no state passes between them and their order does not matter.
 */
#include "engine/graph/processors/GraphFeatures.h"
#include "engine/graph/processors/SessionPadRequests.h"
#include "engine/graph/processors/SessionParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using quelbrane_engine::GraphFeatures;
using quelbrane_engine::PadMoveQueue;
using quelbrane_engine::PadMoveRequest;
using quelbrane_engine::PadStateTable;
using quelbrane_engine::SessionParameters;

TEST (SessionParameters, TableHoldsThirteenRowsInIdOrderWithTheirDefaults)
{
    struct Expected
    {
        const char* name;
        float defaultValue;
    };
    const Expected expected[] {
        { "Active Pads Per Column", 0.0f }, { "Active Columns", 0.0f }, { "Volume", 0.7f },
        { "Mute", 0.0f }, { "Gain", 0.5f }, { "Solo Active", 0.0f },
        { "Solo Column", 0.0f }, { "Bypass Clock", 1.0f }, { "Target BPM", 0.1200012f },
        { "Roll", 0.0f }, { "Roll Value", 0.0f }, { "Need FFT On Past", 0.0f },
        { "Need Past Audio", 0.0f },
    };
    const auto* row = SessionParameters::getTable();
    int i = 0;
    // The table carries no length: a row with a null name ends it, so that row must stay last.
    for (; row->name != nullptr; ++row, ++i)
    {
        // Stops the walk before expected is read past its thirteenth entry, should the table gain
        // a row or lose its end row.
        ASSERT_LT (i, 13);
        EXPECT_EQ (std::string (row->name), expected[i].name);
        EXPECT_EQ (row->id, i);
        EXPECT_NEAR (row->defaultValue, expected[i].defaultValue, 1.0e-7f) << row->name;
    }
    EXPECT_EQ (i, SessionParameters::numParameters);
    // After the loop row points at the end row, which has the id -1 so that it matches no
    // parameter.
    EXPECT_EQ (row->id, -1);
}

TEST (SessionParameters, GainNormalsAndDecibelsConvertBothWays)
{
    struct Case
    {
        double db;
        float normal;
    };
    // The linear gain is twice the normal, so normal = 10^(dB / 20) / 2. 0 dB gives 1 / 2 = 0.5
    // and -6.0206 dB gives 0.5 / 2 = 0.25. 12 dB would give about 1.99 and is clamped to 1.
    const Case cases[] { { 0.0, 0.5f }, { 6.0206, 1.0f }, { 12.0, 1.0f }, { -6.0206, 0.25f }, { -120.0, 0.0000005f } };
    for (const auto& c : cases)
        EXPECT_NEAR (SessionParameters::gainNormalOfDb (c.db), c.normal, 1.0e-5f) << c.db;

    EXPECT_NEAR (SessionParameters::dbOfGainNormal (0.5), 0.0, 1.0e-9);
    EXPECT_NEAR (SessionParameters::dbOfGainNormal (1.0), 6.0206, 1.0e-4);
    // Zero and negative normals both count as silence; a plain logarithm would give NaN for the
    // negative one.
    EXPECT_EQ (SessionParameters::dbOfGainNormal (0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (SessionParameters::dbOfGainNormal (-0.2), -std::numeric_limits<double>::infinity());
}

TEST (SessionParameters, TempoNormalsGiveBackTheTempoTheyWereMadeFrom)
{
    using quelbrane_engine::SessionParameters;
    // Narrows to float on purpose: the precision lost here is what bpmOfNormal has to make up for.
    const auto normalOf = [] (double bpm) { return static_cast<float> (bpm / SessionParameters::bpmNormal); };

    // Tempos with up to four decimals come back exactly, though the float alone misses them.
    for (const double bpm : { 0.0, 20.0, 60.0001, 87.5, 90.0, 120.0, 125.5, 133.3333, 174.25, 300.0, 999.99 })
    {
        SCOPED_TRACE (bpm);
        EXPECT_EQ (SessionParameters::bpmOfNormal (normalOf (bpm)), bpm);
    }
    // Proves that the exact matches above come from bpmOfNormal and not from a lucky product.
    EXPECT_NE (static_cast<double> (normalOf (120.0)) * SessionParameters::bpmNormal, 120.0);

    // A tempo between grid points (a loop's length measured in samples) keeps what the float
    // holds of it.
    const double measured = 4.0 * 60.0 * 44100.0 / 88201.0;
    const float normal = normalOf (measured);
    EXPECT_EQ (SessionParameters::bpmOfNormal (normal), static_cast<double> (normal) * SessionParameters::bpmNormal);
    EXPECT_NEAR (SessionParameters::bpmOfNormal (normal), measured, 1e-5);

    // Neighbouring normals stay distinct tempi.
    const float next = std::nextafter (normalOf (120.0), 1.0f);
    EXPECT_GT (SessionParameters::bpmOfNormal (next), 120.0);
}

TEST (SessionParameters, RollLengthsMapToNormalsAndBack)
{
    struct Case
    {
        double beats;
        float normal;
    };
    // Normals step by 0.1 per table entry. 0.3335 is close enough to 1/3 to count as that entry,
    // 3.0 has no entry and gives 1.0, and lengths of zero or less give 0.0.
    const Case cases[] { { 0.0625, 0.0f }, { 0.125, 0.1f }, { 1.0 / 3.0, 0.3f }, { 0.5, 0.4f }, { 1.0, 0.5f },
                         { 16.0, 0.9f },   { 3.0, 1.0f },   { 0.0, 0.0f },       { -1.0, 0.0f }, { 0.3335, 0.3f } };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (SessionParameters::rollNormalOfBeats (c.beats), c.normal) << c.beats;
        // Only lengths found in the table can make the round trip: -1.0 maps to 0.0, which reads
        // back as 0.0625 beats.
        if (c.normal < 1.0f && c.beats > 0.0)
        {
            EXPECT_NEAR (SessionParameters::rollBeatsAt (SessionParameters::rollIndexOf (c.normal)), c.beats, 0.001);
        }
    }
    // The index is the nearest tenth: 4.4 goes down to 4 and 4.6 goes up to 5.
    EXPECT_EQ (SessionParameters::rollIndexOf (0.44f), 4);
    EXPECT_EQ (SessionParameters::rollIndexOf (0.46f), 5);
    // Valid indices run from 0 to 9; outside them the length is 0 beats.
    EXPECT_EQ (SessionParameters::rollBeatsAt (10), 0.0);
    EXPECT_EQ (SessionParameters::rollBeatsAt (-1), 0.0);
}

TEST (SessionGraphFeatures, VariantsGiveTheirColumnAndRowCounts)
{
    struct Case
    {
        bool video, drumming;
        int columns, rows, processors;
    };
    // Drumming adds a second set of column processors, 10 + 10 or 8 + 8, while the grid's own
    // columns and rows stay the same.
    const Case cases[] { { false, false, 10, 10, 10 }, { false, true, 10, 10, 20 }, { true, false, 8, 8, 8 }, { true, true, 8, 8, 16 } };
    for (const auto& c : cases)
    {
        GraphFeatures features;
        features.videoEdition = c.video;
        features.drumming = c.drumming;
        EXPECT_EQ (features.getGridColumns(), c.columns);
        EXPECT_EQ (features.getRows(), c.rows);
        EXPECT_EQ (features.getColumnProcessorCount(), c.processors);
    }
}

TEST (SessionPadStateTable, StoresInsideTheTableAndRefusesOutside)
{
    PadStateTable table;
    EXPECT_FALSE (table.isDirty());
    EXPECT_TRUE (table.set (3, 4, true, true));
    EXPECT_TRUE (table.isDirty());
    EXPECT_EQ (table.at (3, 4).play, 1);
    EXPECT_EQ (table.at (3, 4).changed, 1);

    // A negative column is the first drum column.
    EXPECT_TRUE (table.set (-1, 2, false, true));
    EXPECT_EQ (table.at (PadStateTable::firstDrumColumn, 2).changed, 1);
    EXPECT_EQ (table.at (PadStateTable::firstDrumColumn, 2).play, 0);

    // Cleared so that the last check can show that a refused entry leaves the flag down.
    table.setDirty (false);
    EXPECT_FALSE (table.set (PadStateTable::maxColumns, 0, true, true));
    EXPECT_FALSE (table.set (0, PadStateTable::maxRows, true, true));
    // Rows have no negative alias, unlike columns, so -1 is refused here.
    EXPECT_FALSE (table.set (0, -1, true, true));
    EXPECT_FALSE (table.isDirty());
}

TEST (SessionPadMoveQueue, DrainsInOrderAndRefusesWhenFull)
{
    PadMoveQueue queue;
    EXPECT_FALSE (queue.isPending());
    // The source column serves as a serial number, which lets the drain below prove the order.
    for (int i = 0; i < PadMoveQueue::capacity; ++i)
        ASSERT_TRUE (queue.queue ({ i, 0, 0, i % 10 }));
    // The refused request must leave no trace: 99 would show up in the list drained below.
    EXPECT_FALSE (queue.queue ({ 99, 0, 0, 0 }));
    EXPECT_TRUE (queue.isPending());

    std::vector<int> seen;
    queue.drain ([&] (const PadMoveRequest& r) { seen.push_back (r.sourceColumn); });
    ASSERT_EQ (static_cast<int> (seen.size()), PadMoveQueue::capacity);
    for (int i = 0; i < PadMoveQueue::capacity; ++i)
        EXPECT_EQ (seen[static_cast<std::size_t> (i)], i);
    EXPECT_FALSE (queue.isPending());
    EXPECT_EQ (queue.getFrontCount(), 0);

    // The front list takes requests again once drained; a second drain sees only the new one.
    EXPECT_TRUE (queue.queue ({ 7, 1, 2, 3 }));
    seen.clear();
    queue.drain ([&] (const PadMoveRequest& r) { seen.push_back (r.targetRow); });
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0], 3);
}
