// A database view over 100,000 tracks, as a list box reads it: opening it (the count, every
// id of the result and the cells of the first page of rows) and moving by a page of rows
// (the cells of rows not read before). Goals: opening shows the first rows in 50 ms or
// less; a page of rows is fetched in 2 ms or less (drawing comes on top, in the list box).

#include "database/core/Database.h"
#include "database/core/Schema.h"
#include "database/view/DatabaseView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int trackCount = 100000;
constexpr int rowsPerPage = 20;
const char* const pageColumns[] = { "name", "bpm", "duration" };

/** A database file with the whole schema and the tracks, made once for every benchmark. */
class ManyTracks
{
public:
    ManyTracks()
    {
        folder.createDirectory();
        edition.programVersion = "1.0.0";
        database = std::make_unique<samples::Database> (folder.getChildFile ("view.quelbranedb"), edition);
        ready = database->createTables (samples::Schema::createList (edition), samples::Schema::initialDataList (edition))
                && fill();
        database->setReady (true);
    }

    ~ManyTracks()
    {
        database.reset();
        folder.deleteRecursively();
    }

    static ManyTracks& get()
    {
        static ManyTracks tracks;
        return tracks;
    }

    samples::Database& db() { return *database; }
    bool ready = false;

private:
    bool fill()
    {
        samples::Database::Transaction transaction (*database, true);
        for (int i = 0; i < trackCount; ++i)
        {
            const auto name = "Track " + juce::String (i).paddedLeft ('0', 6);
            if (database->insertOrFail ("sampleTracks", { { "name", name },
                                                          { "filePath", "/library/" + name + ".wav" },
                                                          { "duration", 4.0 + (i % 13) },
                                                          { "bpm", 90.0 + (i % 60) } })
                < 0)
                return false;
        }
        return transaction.commit();
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("quelbrane-view-benchmark", {}, false);
    samples::Edition edition;
    std::unique_ptr<samples::Database> database;
};

void readPage (samples::DatabaseView& view, int firstRow)
{
    for (int r = firstRow; r < firstRow + rowsPerPage; ++r)
        for (const auto* column : pageColumns)
            benchmark::DoNotOptimize (view.getValue (r, column));
}

void BM_DatabaseViewOpensOverManyTracks (benchmark::State& state)
{
    auto& tracks = ManyTracks::get();
    if (! tracks.ready)
    {
        state.SkipWithError ("the tracks could not be written");
        return;
    }
    auto* view = tracks.db().createView();
    for (auto _ : state)
    {
        view->setQuery ("sampleTracks", {}, {}, { "" }, { "name" }, "name", true, {}, {}, false);
        readPage (*view, 0);
    }
    state.counters["rows"] = view->getNumRows();
    tracks.db().deleteView (view);
}
BENCHMARK (BM_DatabaseViewOpensOverManyTracks)->Unit (benchmark::kMillisecond);

void BM_DatabaseViewPageOfRows (benchmark::State& state)
{
    auto& tracks = ManyTracks::get();
    if (! tracks.ready)
    {
        state.SkipWithError ("the tracks could not be written");
        return;
    }
    auto* view = tracks.db().createView();
    view->setQuery ("sampleTracks", {}, {}, { "" }, { "name" }, "name", true, {}, {}, false);
    int firstRow = 0;
    for (auto _ : state)
    {
        readPage (*view, firstRow);
        // Rows not read before: the cache holds fewer cells than the list has.
        firstRow = (firstRow + rowsPerPage) % (trackCount - rowsPerPage);
    }
    tracks.db().deleteView (view);
}
BENCHMARK (BM_DatabaseViewPageOfRows)->Unit (benchmark::kMicrosecond);
} // namespace
