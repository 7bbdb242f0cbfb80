#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <unordered_set>

namespace quelbrane_engine
{
/** Paths in the order they were added, compared exactly. */
class ImportPathList
{
public:
    /** False when the path was there already. */
    bool add (const juce::String& path);
    bool contains (const juce::String& path) const { return lookup.find (path) != lookup.end(); }
    const juce::StringArray& getPaths() const noexcept { return paths; }
    int size() const noexcept { return paths.size(); }
    bool isEmpty() const noexcept { return paths.isEmpty(); }
    void clear();

private:
    juce::StringArray paths;
    std::unordered_set<juce::String> lookup;
};

/** The fields of an import context; ImportContext adds its life around them. */
struct ImportContextFields
{
    using PathList = ImportPathList;

    /** Media files taken into the database as tracks. */
    PathList importedFiles;
    /** Pack descriptions read into a pack found or made by them. */
    PathList importedPackFiles;
    /** Paths that are no pack description, archive or supported media file; descriptions
        that are not a JSON object; media the analyser could not read. */
    PathList unsupportedFiles;
    /** Pack descriptions whose pack row could not be made and that joined the pack of
        the same name. */
    PathList nameMatchedPackFiles;
    /** Rows already there for the same place or file are updated instead of added. */
    bool refreshExisting = false;
    /** A folder's "default.qbxl", "default.qbxv" and "default.json" go first. */
    bool includeDefaultPackFiles = false;
    /** When not empty, the product id of every pack this import produces. */
    juce::String productId;
    /** An unpacked archive is deleted once it was imported. */
    bool deleteArchiveWhenDone = false;
    /** The pad that gets the imported files: its group, and its cell as two 16-bit
        coordinates (high half, low half); -1 for none. */
    std::int32_t targetPadGroup = -1;
    std::int32_t targetPadCell = -1;
    /** The pack produced is loaded into the session at the end. */
    bool loadWhenDone = false;
    /** A pack whose description file is named exactly "Default" is loaded once imported. */
    bool loadDefaultPack = false;
    /** The last pack and track rows produced; -1 for none. */
    std::int64_t packId = -1;
    std::int64_t trackId = -1;
    /** Paths handled already, passed over when met again. */
    PathList visitedPaths;
    /** Export only: "flac", "ogg", or empty to keep the audio files as they are. */
    juce::String audioEncoding;
    /** Export only: samples are named after their tracks. */
    bool cleanupFileNames = false;
    /** Export only: the description version written, 2 or 1. */
    std::int32_t packVersion = 2;
    /** The job carrying this copy; null when none. */
    juce::ThreadPoolJob* job = nullptr;
};

/** What an import, export or pack download carries from the command that starts it to
    the job that does it, and back: options, the lists of what was taken, passed over or
    failed, the last pack and track produced, and the job (for its stop request).

    A plain record, copied by value into every job; the job sets `job` on its copy and
    clears it before the copy goes. Each list keeps the order paths were added in, and
    answers `contains` in constant time (a pack of many pads asks once per pad).

        quelbrane_engine::ImportContext context;
        context.refreshExisting = true;
        auto packId = importPackDescription (context, object, file);

    Its life is reported to the state sink the pack library sets (the collection's
    ImportRunning and ImportState outputs): every context made, copies included, says it
    began, `setState` reports a step, and every context destroyed says it ended, with the
    pack to load when `loadWhenDone` is set and a pack was produced. Without a sink
    (no session) nothing is reported.

    Threads: one thread at a time uses a copy (the job's thread, or the caller's); the
    sink may be set and cleared on any thread. */
class ImportContext : public ImportContextFields
{
public:
    /** Where the life of every context is told; set by the pack library while it lives. */
    class StateSink
    {
    public:
        virtual ~StateSink() = default;
        /** A context was made (or copied). */
        virtual void importBegan() = 0;
        /** The step a context's import is at. */
        virtual void importStepReported (const juce::String& text) = 0;
        /** A context went; `packToLoad` is -1 unless its pack is to be loaded now. */
        virtual void importEnded (std::int64_t packToLoad) = 0;
    };

    ImportContext();
    ImportContext (const ImportContext& other);
    ImportContext& operator= (const ImportContext& other) = default;
    ~ImportContext();

    /** True once the job carrying this context was asked to stop; false without a job. */
    bool shouldExit() const;
    /** Reports the step the import is at. */
    void setState (const juce::String& text) const;

    /** The sink every context reports to; null: states go nowhere. A call under way on
        another thread keeps the sink it took alive until it returns. */
    static void setStateSink (std::shared_ptr<StateSink> sink);
};
} // namespace quelbrane_engine
