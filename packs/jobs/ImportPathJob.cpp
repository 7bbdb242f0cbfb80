#include "packs/jobs/ImportPathJob.h"

#include "database/core/Collection.h"

#include "packs/jobs/ImportSteps.h"

#include <mutex>

namespace quelbrane_engine
{
namespace
{
std::mutex placementLock;
ImportedFilesPlacement& placementSlot()
{
    static ImportedFilesPlacement placement;
    return placement;
}

void placeImportedFiles (const ImportContext& context)
{
    ImportedFilesPlacement placement;
    {
        std::lock_guard<std::mutex> held (placementLock);
        placement = placementSlot();
    }
    if (placement != nullptr)
        placement (context.importedFiles.getPaths(),
                   context.targetPadGroup,
                   static_cast<std::int16_t> ((static_cast<std::uint32_t> (context.targetPadCell) >> 16) & 0xffffu),
                   static_cast<std::int16_t> (static_cast<std::uint32_t> (context.targetPadCell) & 0xffffu));
}
} // namespace

void setImportedFilesPlacement (ImportedFilesPlacement placement)
{
    std::lock_guard<std::mutex> held (placementLock);
    placementSlot() = std::move (placement);
}

ImportPathJob::ImportPathJob (const juce::String& pathText, const ImportContext& importContext)
    : PackJob ("ImportPathJob:" + pathText), paths (pathText.replace ("\\\\", "\\")), context (importContext)
{
    context.job = this;
}

ImportPathJob::~ImportPathJob()
{
    // The context's end may load the pack it produced; it must not think its job is still here.
    context.job = nullptr;
}

juce::StringArray ImportPathJob::splitPaths (const juce::String& pathText)
{
    juce::StringArray result;
    juce::String current;
    bool quoted = false;
    for (const auto character : pathText)
    {
        if (character == '"')
            quoted = ! quoted;
        if (character == '|' && ! quoted)
        {
            result.add (current);
            current.clear();
            continue;
        }
        current += character;
    }
    result.add (current);
    return result;
}

juce::ThreadPoolJob::JobStatus ImportPathJob::runJob()
{
    context.job = this;
    // The job's transactions go to a connection of its own, so the user interface never
    // waits for them.
    samples::Collection::ScopedJobDatabase jobDatabase;
    for (const auto& path : splitPaths (paths))
    {
        if (context.shouldExit())
            return jobNeedsRunningAgain;
        const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
        context.setState (TRANS ("Importing ") + (file == juce::File() ? path : file.getFileNameWithoutExtension()));
        if (file == juce::File() || ! file.exists())
            return jobHasFinished;
        if (file.existsAsFile())
            importEntry (file, context);
        else
            importFolder (file, context);
    }
    if (context.shouldExit())
        return jobNeedsRunningAgain;
    // With `loadWhenDone` the context's end, right after this, loads the pack it produced;
    // loading it here as well would load it twice.
    if (! (context.loadWhenDone && context.packId != -1) && context.targetPadCell != -1)
        placeImportedFiles (context);
    return jobHasFinished;
}

bool startImportPathJob (const juce::String& pathText, const ImportContext& context)
{
    return PackJobPool::addToCurrent (new ImportPathJob (pathText, context));
}
} // namespace quelbrane_engine
