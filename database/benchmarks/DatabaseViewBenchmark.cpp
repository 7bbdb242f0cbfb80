// A database view over 100,000 tracks, as a list box reads it: opening it (the count, the
// ids of the first `DatabaseView::idPageRows` rows of the result, 256, and the cells of the
// first page of rows) and moving by a page of rows (the cells of rows not read before; the
// first page past those 256 rows also reads the ids of the whole result, once). Goals:
// opening shows the first rows in 50 ms or less; a page of rows is fetched in 2 ms or less
// (drawing comes on top, in the list box).

#include "database/benchmarks/ManyTracksDatabase.h"
#include "database/view/DatabaseView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int trackCount = quelbrane_benchmarks::ManyTracksDatabase::trackCount;
constexpr int rowsPerPage = 20;
const char* const pageColumns[] = { "name", "bpm", "duration" };

/** The tracks, made once for every benchmark. */
quelbrane_benchmarks::ManyTracksDatabase& manyTracks()
{
    static quelbrane_benchmarks::ManyTracksDatabase tracks ("view.quelbranedb");
    return tracks;
}

void readPage (samples::DatabaseView& view, int firstRow)
{
    for (int r = firstRow; r < firstRow + rowsPerPage; ++r)
        for (const auto* column : pageColumns)
            benchmark::DoNotOptimize (view.getValue (r, column));
}

void BM_DatabaseViewOpensOverManyTracks (benchmark::State& state)
{
    auto& tracks = manyTracks();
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
    auto& tracks = manyTracks();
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
