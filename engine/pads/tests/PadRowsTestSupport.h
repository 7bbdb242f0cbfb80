#pragma once

#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/SampleRowsFixture.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/tests/ColumnsPadSession.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace pad_rows_test
{
/** The columns' session double that also knows where its pads stand and records the
    placements it is told moved. Message thread. */
class GridPadSession : public columns_test::ColumnsPadSession
{
public:
    quelbrane_engine::Pad* findPad (int column, int row) override
    {
        for (auto* pad : pads)
            if (pad->getColumn() == column && pad->getRow() == row)
                return pad;
        return nullptr;
    }
    void padMoved (int sourceColumn, int sourceRow, int targetColumn, int targetRow) override
    {
        moves.push_back ({ sourceColumn, sourceRow, targetColumn, targetRow });
    }
    int getLoadedColumnCount() override { return loadedColumns; }
    void focusPadNow (int, int) override { ++focusRequests; }
    int getMixerChannelOfPad (const quelbrane_engine::Pad&) override { return mixerChannelOfPads; }

    std::vector<quelbrane_engine::Pad*> pads;
    std::vector<std::array<int, 4>> moves;
    int loadedColumns = 8;
    int focusRequests = 0;
    // The columns route no pad unless a test says so.
    int mixerChannelOfPads = -1;
};

/** A loop grid and a drum grid in a temporary sample database, and pads on prepared
    processors of the session double: loop pads at (0, 0), (0, 1) and (1, 0), drum pads at
    grid positions (0, 0) and (1, 2). Media are one-second WAV files of a constant level. */
class PadRowsFixture : public rows_testing::SampleRowsFixture
{
protected:
    using Pad = quelbrane_engine::Pad;

    void SetUp() override
    {
        rows_testing::SampleRowsFixture::SetUp();
        loopGrid = addGrid();
        drumGrid = addGrid();
        session.gridIds = { loopGrid, drumGrid };
        session.features.drumming = true;
        const int n = session.features.getGridSize();
        addPadAt (0, Pad::loopPad, 0);
        addPadAt (0, Pad::loopPad, 1);
        addPadAt (1, Pad::loopPad, 0);
        addPadAt (n, Pad::drumPad, 0);
        addPadAt (n + 1, Pad::drumPad, 2);
    }

    void TearDown() override
    {
        session.pads.clear();
        pads.clear();
    }

    Pad& loop (int column, int row) { return *session.findPad (column, row); }
    Pad& drum (int gridColumn, int row) { return *session.findPad (gridColumn + session.features.getGridSize(), row); }
    quelbrane_engine::PadAudioProcessor& processorOf (Pad& pad) { return *pad.getAudioProcessor(); }

    juce::File writeWav (const juce::String& name, float level = 0.5f)
    {
        auto file = temp.folder.getChildFile (name);
        EXPECT_TRUE (columns_test::writeConstantWav (file, level));
        return file;
    }

    /** A track of a new WAV file placed on the pad through its pad row; the row's id. */
    std::int64_t place (Pad& pad, const juce::String& name, float level = 0.5f, const juce::NamedValueSet& trackValues = {})
    {
        const auto trackId = addTrack (writeWav (name, level).getFullPathName(), trackValues);
        const auto grid = pad.getKind() == Pad::drumPad ? drumGrid : loopGrid;
        const auto padId = addPad (trackId, grid, pad.getGridColumn(), pad.getRow());
        EXPECT_TRUE (pad.applyElement (db().getPadItem (padId), false));
        EXPECT_TRUE (waitForMedia (pad));
        return padId;
    }

    std::int64_t trackOfRow (std::int64_t padId)
    {
        return queryValue ("SELECT sampleTrackId FROM samplePads WHERE id = " + juce::String (padId)).getLargeIntValue();
    }

    /** "column,row" of a pad row, or empty when it is gone. */
    juce::String placeOfRow (std::int64_t padId)
    {
        return queryValue ("SELECT columnNo || ',' || rowNo FROM samplePads WHERE id = " + juce::String (padId));
    }

    /** Runs the message loop until the pad's load has ended and its processor holds media,
        then delivers the install's notifications: readers come from the reader factory's
        worker through the message thread. */
    bool waitForMedia (Pad& pad)
    {
        return pad_load_wait::waitForPadLoad (pad, 30000)
               && deliverUntil ([&pad] { return pad.getAudioProcessor()->getMediaSource() != nullptr; });
    }

    /** Delivers what the pads left for the message thread until condition holds. */
    bool deliverUntil (const std::function<bool()>& condition)
    {
        // Generous: a sanitizer build on a loaded machine renders and loads many times slower.
        return quelbrane_testing::pumpUntil (
            [&] {
                for (auto& pad : pads)
                    pad->deliverDeferred();
                return condition();
            },
            30000);
    }

    GridPadSession session;
    std::vector<std::unique_ptr<quelbrane_engine::PadAudioProcessor>> processors;
    std::vector<std::unique_ptr<Pad>> pads;
    std::int64_t loopGrid = -1;
    std::int64_t drumGrid = -1;
    static constexpr int blockSize = 512;

private:
    void addPadAt (int column, int kind, int row)
    {
        processors.push_back (std::make_unique<quelbrane_engine::PadAudioProcessor> ("Pad" + juce::String (column) + juce::String (row),
                                                                                      kind == Pad::loopPad, session.graph));
        processors.back()->prepareToPlay (44100.0, blockSize);
        pads.push_back (std::make_unique<Pad> (session, column, kind, row));
        pads.back()->setAudioProcessor (processors.back().get());
        session.pads.push_back (pads.back().get());
    }
};
} // namespace pad_rows_test
