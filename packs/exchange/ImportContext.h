#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <unordered_set>

namespace quelbrane_engine
{
/** What an import, export or pack download carries from the command that starts it to
    the job that does it, and back: options, the lists of what was taken, passed over or
    failed, the last pack and track produced, and the job (for its stop request).

    A plain record, copied by value into every job; the job sets `job` on its copy and
    clears it before the copy goes. Each list keeps the order paths were added in, and
    answers `contains` in constant time (a pack of many pads asks once per pad).

        quelbrane_engine::ImportContext context;
        context.refreshExisting = true;
        auto packId = importPackDescription (context, object, file);

    Threads: one thread at a time uses a copy (the job's thread, or the caller's). The
    state reporter is set once at start-up, before any import runs. */
class ImportContext
{
public:
    /** Paths in the order they were added, compared exactly. */
    class PathList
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

    /** Where the import state goes: running, and the text of the step (the library's
        ImportRunning and ImportState outputs). */
    using StateReporter = std::function<void (bool running, const juce::String& text)>;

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

    /** True once the job carrying this context was asked to stop; false without a job. */
    bool shouldExit() const;
    /** Reports the step the import is at (running, with the text). */
    void setState (const juce::String& text) const;

    /** Set once at start-up by the pack library; empty: states go nowhere. */
    static void setStateReporter (StateReporter reporter);
};
} // namespace quelbrane_engine
