#pragma once

#include "packs/exchange/ImportContext.h"
#include "packs/jobs/PackJobPool.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace quelbrane_engine
{
/** What writes packs into a folder in the context's `packVersion` with its export options
    (`audioEncoding`, `cleanupFileNames`): one pack by id, or every pack of a product id;
    false when the pack could not be written whole. The exchange side's pack writer,
    set by the pack library; without one every export fails. Any thread. */
struct PackFolderWriter
{
    std::function<bool (ImportContext&, const juce::File& folder, std::int64_t packId)> writePack;
    std::function<bool (ImportContext&, const juce::File& folder, const juce::String& productId)> writeProduct;
};
void setPackFolderWriter (PackFolderWriter writer);

/** Exports one pack, or every pack of a product id, to an archive through a temporary
    folder (PackArchive.h); false when the pack could not be written or the archive
    could not be made. */
bool exportPackArchive (ImportContext& context, const juce::File& archive, std::int64_t packId);
bool exportProductArchive (ImportContext& context, const juce::File& archive, const juce::String& productId);

/** Exports one pack to an archive on the pack library's pool, reporting "Exporting " and
    the archive's name without extension, or "Export failed: " and that name when the
    export failed (nothing is revealed then). Named "ExportPackJob:" and the archive's full
    path. Threads: made on any thread, run and deleted on a pool thread with its context. */
class ExporPackIdJob final : public PackJob
{
public:
    ExporPackIdJob (const juce::File& archive, std::int64_t packId, const ImportContext& context);
    ~ExporPackIdJob() override;

    JobStatus runJob() override;

private:
    const juce::File archive;
    const std::int64_t packId;
    ImportContext context;

    JUCE_DECLARE_NON_COPYABLE (ExporPackIdJob)
};

/** The same for every pack of a product id; named "ExportProductJob:" and the archive's
    full path. */
class ExporProductIdJob final : public PackJob
{
public:
    ExporProductIdJob (const juce::File& archive, const juce::String& productId, const ImportContext& context);
    ~ExporProductIdJob() override;

    JobStatus runJob() override;

private:
    const juce::File archive;
    const juce::String productId;
    ImportContext context;

    JUCE_DECLARE_NON_COPYABLE (ExporProductIdJob)
};

/** Add the job, with a copy of the context, to the collection's pool; false when there is
    no pool (the job is deleted unrun). Any thread. */
bool startExportPackJob (const juce::File& archive, std::int64_t packId, const ImportContext& context);
bool startExportProductJob (const juce::File& archive, const juce::String& productId, const ImportContext& context);
} // namespace quelbrane_engine
