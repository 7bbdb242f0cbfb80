#include "packs/exchange/ImportContext.h"

#include <mutex>

namespace quelbrane_engine
{
namespace import_context
{
std::mutex& sinkLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ImportContext::StateSink>& sinkSlot()
{
    static std::shared_ptr<ImportContext::StateSink> instance;
    return instance;
}

/** The sink as it is now; the copy keeps it alive while it is called outside the lock
    (it posts to the control bus, which takes locks of its own). */
std::shared_ptr<ImportContext::StateSink> currentSink()
{
    const std::lock_guard<std::mutex> lock (sinkLock());
    return sinkSlot();
}
} // namespace import_context

bool ImportPathList::add (const juce::String& path)
{
    if (! lookup.insert (path).second)
        return false;
    paths.add (path);
    return true;
}

void ImportPathList::clear()
{
    paths.clear();
    lookup.clear();
}

ImportContext::ImportContext()
{
    if (const auto sink = import_context::currentSink())
        sink->importBegan();
}

ImportContext::ImportContext (const ImportContext& other) : ImportContextFields (other)
{
    // A copy ends like any context, so it begins like one: the sink's count stays true.
    if (const auto sink = import_context::currentSink())
        sink->importBegan();
}

ImportContext::~ImportContext()
{
    if (const auto sink = import_context::currentSink())
        sink->importEnded (loadWhenDone ? packId : std::int64_t (-1));
}

bool ImportContext::shouldExit() const
{
    return job != nullptr && job->shouldExit();
}

void ImportContext::setState (const juce::String& text) const
{
    if (const auto sink = import_context::currentSink())
        sink->importStepReported (text);
}

void ImportContext::setStateSink (std::shared_ptr<StateSink> sink)
{
    const std::lock_guard<std::mutex> lock (import_context::sinkLock());
    import_context::sinkSlot() = std::move (sink);
}
} // namespace quelbrane_engine
