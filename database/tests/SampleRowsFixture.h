#pragma once

#include "database/tests/CollectionTestSupport.h"
#include "foundation/core/TimerSource.h"

#include <gtest/gtest.h>

namespace rows_testing
{
inline juce::var id64 (int64_t id)
{
    return juce::var (static_cast<juce::int64> (id));
}

/** The collection's database on a new file with the whole schema, its user folder a
    temporary folder (so "Samples" lies inside it), and a manual timer source driving
    delayed saves. Helpers insert the rows pads and tracks hang off.
        class SamplePadTest : public rows_testing::SampleRowsFixture {};
        auto pad = addPad (addTrack ("/media/a.wav"), addGrid(), 0, 0); */
class SampleRowsFixture : public collection_testing::CollectionFixture
{
protected:
    void SetUp() override { ASSERT_TRUE (collection().createDatabase()); }

    /** Replaces the database by a new one of another edition. */
    void recreate (const samples::Edition& newEdition)
    {
        collection().closeDatabase();
        collection().setEdition (newEdition);
        collection().getDatabaseFile().deleteFile();
        ASSERT_TRUE (collection().createDatabase());
    }

    static samples::Edition videoEdition()
    {
        auto e = edition();
        e.video = true;
        return e;
    }

    /** A pack with one session and one main grid; the grid's id. */
    int64_t addGrid()
    {
        const auto pack = db().insertOrFail ("samplePacks", { { "name", "Pack " + juce::String (++packCount) } });
        const auto session = db().insertOrFail ("sampleSessions", { { "samplePackId", id64 (pack) }, { "rowCount", 8 }, { "columnCount", 8 } });
        return db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (session) } });
    }

    int64_t addTrack (const juce::String& filePath, const juce::NamedValueSet& more = {})
    {
        juce::NamedValueSet values { { "name", juce::File::createFileWithoutCheckingPath (filePath).getFileName() },
                                     { "filePath", filePath } };
        for (const auto& v : more)
            values.set (v.name, v.value);
        return db().insertOrFail ("sampleTracks", values);
    }

    int64_t addPad (int64_t trackId, int64_t gridId, int column, int row, const juce::NamedValueSet& more = {})
    {
        juce::NamedValueSet values { { "sampleTrackId", id64 (trackId) }, { "sampleGridId", id64 (gridId) },
                                     { "columnNo", column }, { "rowNo", row }, { "playModeId", 1 } };
        for (const auto& v : more)
            values.set (v.name, v.value);
        return db().insertOrFail ("samplePads", values);
    }

    juce::StringArray query (const juce::String& sql) { return collection_testing::query (db(), sql); }
    juce::String queryValue (const juce::String& sql) { return collection_testing::queryValue (db(), sql); }

    juce::File samplesFolder() const { return temp.folder.getChildFile ("Samples"); }

    /** Writes a small file (with its folders) and gives it back. */
    static juce::File makeFile (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("data");
        return file;
    }

    core::ManualTimerSource timers;
    core::ScopedTimerSource timerScope { timers };

private:
    int packCount = 0;
};
} // namespace rows_testing
