#pragma once

#include "packs/exchange/ImportContext.h"
#include "shell/DefaultPackImports.h"
#include "shell/EditorServices.h"

#include <functional>

namespace quelbrane_program
{
/** The main editor's imports over the pack library's jobs: one `importPaths` is one import
    context (its options as the context's flags, the paths to leave out as already
    visited) carried by one import job over the paths in order. The starter packs the build
    writes (folders holding `DefaultPackImports::manifestName`) still go through the
    program's own importer, which the job's readers do not know.

    Whether an import or export still runs is whether the library's pool holds a job; the
    pack store, when it exists, cancels its downloads and goes with `deleteStore`.

        services.imports = std::make_unique<CollectionPackImports>();

    Message thread. */
class CollectionPackImports final : public PackImports
{
public:
    /** Starts the job; false without a pool (no collection). Tests replace it. */
    using JobStarter = std::function<bool (const juce::String& pathText, const quelbrane_engine::ImportContext& context)>;

    CollectionPackImports();
    explicit CollectionPackImports (JobStarter starter);

    bool importPaths (const juce::Array<juce::File>& paths, const Options& options, const juce::Array<juce::File>& leaveOut) override;
    bool hasRunningJobs() const override;
    void deleteStore() override;

    /** Whether the folder is one of the build's starter packs or holds them. */
    static bool holdsStarterPacks (const juce::File& folder);
    /** The paths as one path text: "|" between them, a path holding "|" in double quotes. */
    static juce::String joinPaths (const juce::Array<juce::File>& paths);

private:
    JobStarter startJob;
    DefaultPackImports starterPacks;
};
} // namespace quelbrane_program
