/*
 * Decides what each file or folder of an import is and passes it to the matching importer.
 * importFolder starts walkFolder, which feeds the entries of each folder to importEntry and then
 * descends; importEntry sorts them into descriptions, archives, media files and unsupported files.
 * The steps share the ImportContext: its visitedPaths and importedFiles say what to skip, and its
 * shouldExit ends the walk between entries.
 */
#include "packs/jobs/ImportSteps.h"

#include "packs/jobs/PackArchive.h"

#include "database/core/Collection.h"
#include "packs/exchange/PackDescriptionReading.h"
#include "packs/exchange/PackImport.h"
#include "packs/exchange/SampleImport.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace quelbrane_engine
{
namespace import_steps
{
// Direct children only. findChildFiles promises no order, so sorting makes imports repeatable; the
// comparison is case-sensitive, which puts "B.wav" before "a.wav".
juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor, const juce::String& pattern = "*")
{
    auto children = folder.findChildFiles (whatToLookFor, false, pattern);
    std::sort (children.begin(), children.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    return children;
}

/** The folder's real place (links resolved), to know a folder met again through a link. */
juce::String realPlace (const juce::File& folder)
{
    // With an error_code, canonical reports failure instead of throwing, and the unresolved path
    // then serves as the folder's identity.
    std::error_code error;
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName() : juce::String (real.string());
}

bool isArchiveExtension (const juce::String& extension)
{
    return extension == ".zip" || extension == ".qbxl" || extension == ".qbxv";
}

bool importDescription (const juce::File& file, ImportContext& context)
{
    const auto object = parseDescriptionFile (file);
    switch (recogniseDescription (object))
    {
        case DescriptionKind::notAnObject:
            context.unsupportedFiles.add (file.getFullPathName());
            return false;
        case DescriptionKind::sessionFile:
            // A pack's session file is read with its pack file, never alone.
            return true;
        case DescriptionKind::sampleDescription:
            importSampleDescription (context, object, file, describedSampleSource);
            return true;
        case DescriptionKind::packVersion1:
        case DescriptionKind::packVersion2:
            importPackDescription (context, object, file);
            return true;
    }
    return false;
}

// The walking list is a stack of the real places from the starting folder down to this one, so a
// link back to an ancestor is refused instead of recursing forever. False means the folder was
// skipped; a walk cut short by a stop request still returns true.
bool walkFolder (const juce::File& folder, ImportContext& context, std::vector<juce::String>& walking)
{
    if (context.visitedPaths.contains (folder.getFullPathName()))
        return false;
    const auto place = realPlace (folder);
    if (std::find (walking.begin(), walking.end(), place) != walking.end())
        return false;
    walking.push_back (place);

    // False means only that a stop was requested; what importEntry returns for an entry does not
    // end the pass.
    const auto importEach = [&context] (const juce::Array<juce::File>& entries)
    {
        for (const auto& entry : entries)
        {
            if (context.shouldExit())
                return false;
            importEntry (entry, context);
        }
        return true;
    };

    // Descriptions go first, so media files they have entered in visitedPaths or importedFiles are
    // skipped by the general pass below.
    bool finished = importEach (sortedChildren (folder, juce::File::findFiles, "*.json"));
    if (finished && context.includeDefaultPackFiles)
        for (const auto* name : { "default.qbxl", "default.qbxv", "default.json" })
            if (const auto file = folder.getChildFile (name); finished && file.existsAsFile())
                finished = importEach ({ file });
    finished = finished && importEach (sortedChildren (folder, juce::File::findFilesAndDirectories));
    if (finished)
        for (const auto& subfolder : sortedChildren (folder, juce::File::findDirectories))
        {
            if (context.shouldExit())
                break;
            walkFolder (subfolder, context, walking);
        }

    // Each push needs this pop, or a later link to a finished sibling folder would be taken for a
    // loop.
    walking.pop_back();
    return true;
}

juce::WildcardFileFilter makeFilter (const char* patterns)
{
    return juce::WildcardFileFilter (patterns, {}, "Audio Files");
}
} // namespace import_steps

// The lists differ both ways: "x.mid" suits only the normal edition and "x.png" only the video
// one. The filters are built once and live until the program ends, so the references stay valid.
const juce::WildcardFileFilter& mediaFileFilter (bool videoEdition)
{
    static const auto normal = import_steps::makeFilter (
        "*.wav;*.aif;*.aiff;*.mp3;*.m4a;*.aac;*.flac;*.ogg;*.mp4;*.wma;*.mid;*.midi;");
    static const auto video = import_steps::makeFilter (
        "*.wav;*.aif;*.aiff;*.mp3;*.m4a;*.aac;*.flac;*.ogg;*.mp4;*.wma;*.avi;*.mpg;*.mpeg;*.m2v;*.m4v;*.mkv;*.vob;"
        "*.flv;*.divx;*.mov;*.webm;*.wmv;*.glsl;*.jpg;*.jpeg;*.png;*.bmp;*.gif;");
    return videoEdition ? video : normal;
}

const juce::WildcardFileFilter& mediaFileFilter()
{
    // Asking for a filter must not create the collection, so without one the current edition
    // decides.
    auto* collection = samples::Collection::getInstanceWithoutCreating();
    auto* db = collection != nullptr ? collection->getDatabase() : nullptr;
    return mediaFileFilter (db != nullptr ? db->getEdition().video : samples::Edition::current().video);
}

bool importEntry (const juce::File& file, ImportContext& context)
{
    const auto path = file.getFullPathName();
    if (context.visitedPaths.contains (path))
        return false;
    // Extensions are compared exactly: "x.JSON" and "x.QBXL" are no description or archive.
    const auto extension = file.getFileExtension();
    if (extension == ".json")
        return import_steps::importDescription (file, context);

    if (file.existsAsFile() && import_steps::isArchiveExtension (extension))
        return unarchivePack (context, file);

    // Tested after descriptions and archives, so this list holds back only the remaining kinds of
    // file.
    if (context.importedFiles.contains (path))
        return false;

    if (file.existsAsFile() && mediaFileFilter().isFileSuitable (file))
    {
        // One transaction per file (joining a description's): a stop or a failure leaves
        // no half of its rows, and the write lock is held for one file only.
        auto* db = samples::Collection::getInstance().getDatabase();
        std::optional<samples::Database::Transaction> transaction;
        if (db != nullptr)
            transaction.emplace (*db);
        const auto trackId = importMediaFile (context, file);
        // A track id of -1 skips the commit. Either failure rolls back and keeps the path out of
        // importedFiles, yet returns true because the file was of a supported kind.
        if (transaction.has_value() && (trackId == -1 || ! transaction->commit()))
        {
            transaction->rollback();
            return true;
        }
        if (trackId != -1)
            context.importedFiles.add (path);
        return true;
    }
    context.unsupportedFiles.add (path);
    return false;
}

bool importFolder (const juce::File& folder, ImportContext& context)
{
    // Each call starts with an empty stack, so loop detection covers one folder tree; skipping
    // across calls rests on the context.
    std::vector<juce::String> walking;
    return import_steps::walkFolder (folder, context, walking);
}
} // namespace quelbrane_engine
