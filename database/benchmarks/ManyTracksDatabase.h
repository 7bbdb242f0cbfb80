#pragma once

#include "database/core/Database.h"
#include "database/core/Schema.h"

#include <memory>

namespace quelbrane_benchmarks
{
/** A database file in a temporary folder with the whole schema and `trackCount` tracks
    named "Track 000000" onwards (durations in milliseconds, tempos 90 to 149), for the
    benchmarks of what reads large tables. Written in one statement; deleted with the object.
    Message thread. */
class ManyTracksDatabase
{
public:
    static constexpr int trackCount = 100000;

    explicit ManyTracksDatabase (const juce::String& fileName)
    {
        folder.createDirectory();
        edition.programVersion = "1.0.0";
        database = std::make_unique<samples::Database> (folder.getChildFile (fileName), edition);
        ready = database->createTables (samples::Schema::createList (edition), samples::Schema::initialDataList (edition))
                && database->getConnection().execute (
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + juce::String (trackCount - 1)
                    + ") INSERT INTO sampleTracks (name, filePath, duration, bpm) SELECT printf('Track %06d', i), "
                      "printf('/library/Track %06d.wav', i), 4000.0 + (i % 13) * 1000.0, 90.0 + (i % 60) FROM n");
        database->setReady (true);
    }

    ~ManyTracksDatabase()
    {
        database.reset();
        folder.deleteRecursively();
    }

    samples::Database& db() { return *database; }
    bool ready = false;

private:
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("quelbrane-tracks-benchmark", {}, false);
    samples::Edition edition;
    std::unique_ptr<samples::Database> database;
};
} // namespace quelbrane_benchmarks
