#include "shell/DefaultPackImports.h"

#include "database/core/Collection.h"
#include "database/core/Database.h"
#include "database/rows/LookupRows.h"
#include "database/rows/SampleTrack.h"
#include "engine/session/Session.h"

#include <optional>
#include <set>
#include <utility>

namespace quelbrane_program
{
namespace
{
constexpr int manifestFormat = 1;
constexpr int playModeCount = 4; // loop, one-shot, gate, one-shot restart
constexpr int loopPlayMode = 0;

struct PadEntry
{
    juce::File file;
    juce::String name;
    int column = 0;
    int row = 0;
    int playMode = 0;
    int beats = 0;
    double duration = 0.0;
};

struct Manifest
{
    juce::String name;
    juce::String productId;
    double bpm = 120.0;
    double quantize = 4.0;
    int columnCount = 0;
    int rowCount = 0;
    /** Per column, the name of its mini effect; empty: the program's choice. */
    juce::StringArray columnEffects;
    std::vector<PadEntry> pads;
};

void report (const juce::File& folder, const juce::String& problem)
{
    // Said in the log: a pack that is not imported is otherwise silent until the next start.
    juce::Logger::writeToLog ("Default pack " + folder.getFullPathName() + " not imported: " + problem);
}

bool isWholeNumber (const juce::var& v) { return v.isInt() || v.isInt64() || (v.isDouble() && static_cast<double> (v) == std::floor (static_cast<double> (v))); }

/** One pad of the manifest: inside the grid, with a known play mode and a length, and a
    file that is a plain name present in the folder. */
std::optional<PadEntry> readPad (const juce::File& folder, const juce::var& pad, int columnCount, int rowCount)
{
    const auto fileName = pad["file"].toString();
    if (fileName.isEmpty() || fileName.containsAnyOf ("/\\") || fileName.startsWith (".") || ! isWholeNumber (pad["column"])
        || ! isWholeNumber (pad["row"]) || ! isWholeNumber (pad["playMode"]) || ! isWholeNumber (pad["beats"]))
    {
        report (folder, "a pad of the manifest is incomplete");
        return std::nullopt;
    }
    PadEntry entry;
    entry.file = folder.getChildFile (fileName);
    entry.name = pad["name"].toString();
    if (entry.name.isEmpty())
        entry.name = entry.file.getFileNameWithoutExtension();
    entry.column = pad["column"];
    entry.row = pad["row"];
    entry.playMode = pad["playMode"];
    entry.beats = pad["beats"];
    entry.duration = pad["duration"];
    if (entry.column < 0 || entry.column >= columnCount || entry.row < 0 || entry.row >= rowCount || entry.playMode < 0
        || entry.playMode >= playModeCount || entry.beats < 0 || entry.duration <= 0.0)
    {
        report (folder, "the pad of " + fileName + " is outside the grid or has no length");
        return std::nullopt;
    }
    if (! entry.file.existsAsFile())
    {
        report (folder, fileName + " is missing");
        return std::nullopt;
    }
    return entry;
}

/** The manifest, checked whole: every field the rows need, and each pad valid and on a
    cell of its own. */
std::optional<Manifest> readManifest (const juce::File& folder)
{
    const auto file = folder.getChildFile (DefaultPackImports::manifestName);
    juce::var root;
    if (const auto parsed = juce::JSON::parse (file.loadFileAsString(), root); parsed.failed() || ! root.isObject())
    {
        report (folder, "the manifest cannot be read");
        return std::nullopt;
    }
    Manifest m;
    m.name = root["name"].toString().trim();
    m.productId = root["productId"].toString();
    if (! isWholeNumber (root["format"]) || static_cast<int> (root["format"]) != manifestFormat || m.name.isEmpty()
        || ! isWholeNumber (root["columnCount"]) || ! isWholeNumber (root["rowCount"]) || ! root["pads"].isArray())
    {
        report (folder, "the manifest lacks its format, name, grid size or pads");
        return std::nullopt;
    }
    m.bpm = root.getProperty ("bpm", 120.0);
    m.quantize = root.getProperty ("quantize", 4.0);
    m.columnCount = root["columnCount"];
    m.rowCount = root["rowCount"];
    if (m.bpm <= 0.0 || m.columnCount < 1 || m.rowCount < 1 || m.columnCount > 10 || m.rowCount > 10)
    {
        report (folder, "the manifest's tempo or grid size is out of range");
        return std::nullopt;
    }
    for (int c = 0; c < m.columnCount; ++c)
        m.columnEffects.add ({});
    if (const auto* columns = root["columns"].getArray())
        for (const auto& column : *columns)
        {
            if (! isWholeNumber (column["column"]) || static_cast<int> (column["column"]) < 0
                || static_cast<int> (column["column"]) >= m.columnCount || ! (column["effect"].isString() || column["effect"].isVoid()))
            {
                report (folder, "a column of the manifest is outside the grid or names no effect");
                return std::nullopt;
            }
            m.columnEffects.set (column["column"], column["effect"].toString());
        }
    std::set<std::pair<int, int>> cells;
    for (const auto& pad : *root["pads"].getArray())
    {
        auto entry = readPad (folder, pad, m.columnCount, m.rowCount);
        if (! entry)
            return std::nullopt;
        if (! cells.insert ({ entry->column, entry->row }).second)
        {
            report (folder, "two pads share the cell of " + entry->file.getFileName());
            return std::nullopt;
        }
        m.pads.push_back (*entry);
    }
    return m;
}

juce::var idOf (std::int64_t id) { return juce::var (static_cast<juce::int64> (id)); }

juce::NamedValueSet row (std::initializer_list<juce::NamedValueSet::NamedValue> values)
{
    juce::NamedValueSet set;
    for (const auto& v : values)
        set.set (v.name, v.value);
    return set;
}

/** A file below the default packs folder is stored with its marker, so the library stays
    right when the user folder moves; any other file by its full path. */
juce::String storedPathOf (const juce::File& file)
{
    const auto packs = samples::SampleTrack::getDefaultPacksFolder();
    if (packs != juce::File() && file.isAChildOf (packs))
        return samples::SampleTrack::makeStoredPath (file);
    return file.getFullPathName();
}

/** The pack folders a path stands for: itself when it holds a manifest, else its
    sub-folders that do (sorted, so the import order is the same every time). */
juce::Array<juce::File> packFoldersOf (const juce::File& path, const juce::Array<juce::File>& leaveOut)
{
    juce::Array<juce::File> folders;
    if (! path.isDirectory())
        return folders;
    if (path.getChildFile (DefaultPackImports::manifestName).existsAsFile())
    {
        folders.add (path);
        return folders;
    }
    auto children = path.findChildFiles (juce::File::findDirectories, false, "*");
    children.sort();
    for (const auto& child : children)
        if (! leaveOut.contains (child) && child.getChildFile (DefaultPackImports::manifestName).existsAsFile())
            folders.add (child);
    return folders;
}
/** The pack's own rows: pack, default session, its two grids and its columns. The new
    pack's id and its loop grid's, or a failed step's name. Inside the caller's transaction. */
struct PackRows
{
    std::int64_t pack = -1;
    std::int64_t loopGrid = -1;
    juce::String failedStep;
};

PackRows insertPackRows (samples::Database& db, const Manifest& manifest, const juce::Array<std::int64_t>& effects)
{
    PackRows rows;
    rows.pack = db.insertOrFail ("samplePacks", row ({ { "name", manifest.name },
                                                       { "bpm", manifest.bpm },
                                                       { "quantize", manifest.quantize },
                                                       { "drumQuantize", 0 },
                                                       { "isUser", 0 },
                                                       { "productId", manifest.productId } }));
    if (rows.pack < 0)
        return { -1, -1, "the pack row" };
    const auto session = db.insertOrFail ("sampleSessions", row ({ { "samplePackId", idOf (rows.pack) },
                                                                   { "isDefault", 1 },
                                                                   { "columnCount", manifest.columnCount },
                                                                   { "rowCount", manifest.rowCount } }));
    if (session < 0)
        return { -1, -1, "the session row" };
    rows.loopGrid = db.insertOrFail ("sampleGrids", row ({ { "sampleSessionId", idOf (session) }, { "gridType", 0 } }));
    if (rows.loopGrid < 0 || db.insertOrFail ("sampleGrids", row ({ { "sampleSessionId", idOf (session) }, { "gridType", 1 } })) < 0)
        return { -1, -1, "the grid rows" };
    for (int column = 0; column < manifest.columnCount; ++column)
        if (db.insertOrFail ("samplePackColumns", row ({ { "sampleSessionId", idOf (session) },
                                                         { "columnNo", column },
                                                         { "effectId", effects[column] >= 0 ? idOf (effects[column]) : juce::var() } }))
            < 0)
            return { -1, -1, "the column rows" };
    return rows;
}

/** A track and a pad row for each pad of the manifest, on the loop grid; empty, or the
    failed step's name. Inside the caller's transaction. */
juce::String insertPadRows (samples::Database& db, const Manifest& manifest, std::int64_t loopGrid)
{
    for (const auto& pad : manifest.pads)
    {
        const auto path = storedPathOf (pad.file);
        // A track row left by a pack the user deleted is the same file: it is used again.
        auto track = db.findId ("sampleTracks", row ({ { "filePath", path } }));
        if (track < 0)
            track = db.insertOrFail ("sampleTracks", row ({ { "name", pad.name },
                                                            { "filePath", path },
                                                            { "duration", pad.duration },
                                                            { "bpm", manifest.bpm },
                                                            { "beats", pad.beats } }));
        if (track < 0)
            return "the track of " + pad.file.getFileName();
        // Loops follow the tempo; one-shots keep their own speed.
        const int follows = pad.playMode == loopPlayMode ? 1 : 0;
        if (db.insertOrFail ("samplePads", row ({ { "sampleTrackId", idOf (track) },
                                                  { "sampleGridId", idOf (loopGrid) },
                                                  { "columnNo", pad.column },
                                                  { "rowNo", pad.row },
                                                  { "playModeId", pad.playMode },
                                                  { "quantize", -1 },
                                                  { "timeStretch", follows },
                                                  { "tempoFollow", follows } }))
            < 0)
            return "the pad of " + pad.file.getFileName();
    }
    return {};
}
} // namespace

//==============================================================================
std::int64_t DefaultPackImports::importPack (samples::Database& db, const juce::File& folder)
{
    const auto manifest = readManifest (folder);
    if (! manifest)
        return -1;

    if (const auto existing = db.findId ("samplePacks", row ({ { "name", manifest->name } })); existing >= 0)
        return existing;

    // Effect names are a lookup table the program shares: they are found or added first,
    // outside the pack's transaction.
    juce::Array<std::int64_t> effects;
    for (const auto& effect : manifest->columnEffects)
        effects.add (effect.isEmpty() ? -1 : samples::Effect::findOrInsertId (db, effect));

    samples::Database::Transaction transaction (db);
    if (! transaction.isOpen())
    {
        report (folder, "no transaction: " + db.reportError ("default pack"));
        return -1;
    }
    const auto rows = insertPackRows (db, *manifest, effects);
    const auto failedStep = rows.pack < 0 ? rows.failedStep : insertPadRows (db, *manifest, rows.loopGrid);
    if (failedStep.isNotEmpty())
    {
        report (folder, failedStep + ": " + db.reportError ("default pack"));
        transaction.rollback();
        return -1;
    }
    if (! transaction.commit())
    {
        report (folder, "the commit: " + db.reportError ("default pack"));
        return -1;
    }
    return rows.pack;
}

bool DefaultPackImports::importPaths (const juce::Array<juce::File>& paths, const Options& options,
                                      const juce::Array<juce::File>& leaveOut)
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastPacks.clear();
    auto* db = samples::Collection::getInstance().getDatabase();
    if (db == nullptr)
        return false;
    bool allDone = true;
    for (const auto& path : paths)
        for (const auto& folder : packFoldersOf (path, leaveOut))
        {
            const auto pack = importPack (*db, folder);
            if (pack < 0)
                allDone = false;
            else
                lastPacks.add (pack);
        }

    auto* session = quelbrane_engine::Session::getInstance();
    if (session != nullptr && ! lastPacks.isEmpty() && (options.loadWhenDone || session->getLoadedPackId() < 0))
        session->loadSamplePack (lastPacks.getFirst());
    return allDone;
}

bool DefaultPackImports::copyMissingFiles (const juce::File& source, const juce::File& destination)
{
    if (! source.isDirectory())
        return false;
    bool copied = true;
    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (file.hasFileExtension ("tmp"))
            continue;
        const auto target = destination.getChildFile (file.getRelativePathFrom (source));
        if (target.existsAsFile() && target.getSize() == file.getSize())
            continue;
        // Through a temporary file, so an interrupted copy never looks complete.
        const auto temporary = target.getSiblingFile (target.getFileName() + ".tmp");
        if (! target.getParentDirectory().createDirectory() || ! file.copyFileTo (temporary) || ! temporary.moveFileTo (target))
        {
            temporary.deleteFile();
            copied = false;
        }
    }
    return copied;
}
} // namespace quelbrane_program
