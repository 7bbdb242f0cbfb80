#pragma once

#include "shell/EditorServices.h"

#include <cstdint>

namespace samples
{
class Database;
}

namespace quelbrane_program
{
/** The program's own importer: the packs our build writes (a folder holding the manifest
    `manifestName` and the WAV files it names). Each pack goes into the sample library in
    one transaction (pack, default session, grids, columns, tracks and pads), so a failure
    leaves nothing of it; a pack whose name is there already is not imported again. When
    no pack is loaded, or when the options ask for it, the session then loads the pack.

    It imports no pack archives: folders without a manifest are passed by, and so are
    files. Synchronous, so no job is ever left running. Message thread. */
class DefaultPackImports final : public PackImports
{
public:
    static constexpr const char* manifestName = "quelbrane-pack.json";
    /** The folder beside the executable that the build writes the packs into. */
    static constexpr const char* shippedFolderName = "default-packs";

    /** Each path is a pack folder or a folder of pack folders. False when a pack could not
        be imported (damaged manifest, missing file, database error) or there is no library. */
    bool importPaths (const juce::Array<juce::File>& paths, const Options& options,
                      const juce::Array<juce::File>& leaveOut) override;
    bool hasRunningJobs() const override { return false; }
    void deleteStore() override {}
    bool importsPackFiles() const override { return false; }

    /** Imports the pack of one folder: the new pack's id, the existing pack's id when one of
        that name is there, or -1 on failure (nothing written). */
    static std::int64_t importPack (samples::Database& database, const juce::File& folder);

    /** Copies every file under `source` that `destination` lacks, or holds with another
        size, to the same place below `destination`; false when a copy failed. */
    static bool copyMissingFiles (const juce::File& source, const juce::File& destination);

    /** The ids of the packs the last `importPaths` imported or found there already. */
    const juce::Array<std::int64_t>& getLastPacks() const { return lastPacks; }

private:
    juce::Array<std::int64_t> lastPacks;
};
} // namespace quelbrane_program
