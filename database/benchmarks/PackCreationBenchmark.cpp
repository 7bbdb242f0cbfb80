// Creating one pack as an import does: the pack row, its session, the session's grid,
// one pack column per grid column, and 500 samples, each a track row and a pad row on
// its own place of the grid, all in one transaction. Reports the time per pack.

#include "database/core/Database.h"
#include "database/core/Schema.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The grid's size follows from the two counts: 500 samples over 25 columns make 20 rows. The
// division must leave no remainder, or the last samples would get a row number beyond the rowCount
// stored with the session.
constexpr int sampleCount = 500;
constexpr int gridColumns = 25;
constexpr int gridRows = sampleCount / gridColumns;

// On platforms where int64_t is long, it is a different type from juce::int64 (long long), and a
// juce::var could not be made from it without ambiguity; the cast picks the 64-bit constructor
// everywhere.
juce::var asId (int64_t id)
{
    return juce::var (static_cast<juce::int64> (id));
}

/** A new database file with the whole schema, deleted with its folder afterwards. */
class BenchmarkDatabase
{
public:
    BenchmarkDatabase()
    {
        folder.createDirectory();
        edition.programVersion = "1.0.0";
        database = std::make_unique<samples::Database> (folder.getChildFile ("bench.quelbranedb"), edition);
        // The first list makes the tables and the second their initial rows; the benchmark checks
        // the result before it times anything.
        ready = database->createTables (samples::Schema::createList (edition), samples::Schema::initialDataList (edition));
    }

    ~BenchmarkDatabase()
    {
        // The database goes first because members are destroyed only after this body, when the
        // folder holding its file would already have been deleted.
        database.reset();
        folder.deleteRecursively();
    }

    // A name not yet taken gives each run a folder of its own, so the recursive delete at the end
    // does not reach another run's files.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("quelbrane-pack-benchmark", {}, false);
    samples::Edition edition;
    std::unique_ptr<samples::Database> database;
    bool ready = false;
};

/** One pack with everything in it; false when a row could not be written. */
bool createPack (samples::Database& db, int packNumber)
{
    // Opened before the first insert, so that all rows share one transaction; each early return
    // below leaves before commit() is reached.
    samples::Database::Transaction transaction (db, true);
    const auto pack = db.insertOrFail ("samplePacks", { { "name", "Benchmark pack " + juce::String (packNumber) },
                                                        { "productId", "com.example.bench" },
                                                        { "bpm", 124.0 } });
    const auto session = db.insertOrFail ("sampleSessions", { { "samplePackId", asId (pack) },
                                                              { "rowCount", gridRows },
                                                              { "columnCount", gridColumns },
                                                              { "isDefault", 1 } });
    const auto grid = db.insertOrFail ("sampleGrids", { { "sampleSessionId", asId (session) }, { "gridType", 0 } });
    // The three ids are checked together: after a failed pack insert the session and grid are
    // still tried with the negative id, but the function returns false before any column or sample
    // is written.
    if (pack < 0 || session < 0 || grid < 0)
        return false;

    for (int column = 0; column < gridColumns; ++column)
        if (db.insertOrFail ("samplePackColumns", { { "sampleSessionId", asId (session) }, { "columnNo", column } }) < 0)
            return false;

    for (int sample = 0; sample < sampleCount; ++sample)
    {
        const auto name = "Sample " + juce::String (sample);
        const auto track = db.insertOrFail ("sampleTracks", { { "name", name },
                                                              { "filePath", "/packs/" + juce::String (packNumber) + "/" + name + ".wav" },
                                                              { "duration", 7.5 },
                                                              { "bpm", 124.0 },
                                                              { "beats", 16 } });
        // The pad needs the track's id, so the track is written first. Places fill row by row:
        // sample 27 lands in column 27 % 25 = 2, row 27 / 25 = 1, and sample 499 in column 24, row
        // 19.
        if (track < 0
            || db.insertOrFail ("samplePads", { { "sampleTrackId", asId (track) },
                                                { "sampleGridId", asId (grid) },
                                                { "columnNo", sample % gridColumns },
                                                { "rowNo", sample / gridColumns },
                                                { "playModeId", 0 } })
                   < 0)
            return false;
    }
    return transaction.commit();
}

// The schema is made before the loop and so is not timed. All iterations write to the same file,
// which grows by one pack each time.
void PackOf500SamplesWithGridColumnsAndPads (benchmark::State& state)
{
    BenchmarkDatabase bench;
    if (! bench.ready)
    {
        state.SkipWithError ("the schema could not be created");
        return;
    }

    int packNumber = 0;
    // The number goes up before each pack, so names and file paths differ from one iteration to
    // the next.
    for (auto _ : state)
        if (! createPack (*bench.database, ++packNumber))
        {
            state.SkipWithError ("a row could not be written");
            break;
        }
    // Counting samples rather than packs makes the reported rate samples per second, beside the
    // time per pack.
    state.SetItemsProcessed (state.iterations() * sampleCount);
}
BENCHMARK (PackOf500SamplesWithGridColumnsAndPads)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
