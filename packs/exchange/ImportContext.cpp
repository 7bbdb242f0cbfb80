#include "packs/exchange/ImportContext.h"

#include <mutex>

namespace quelbrane_engine
{
namespace import_context
{
std::mutex& reporterLock()
{
    static std::mutex lock;
    return lock;
}

ImportContext::StateReporter& reporter()
{
    static ImportContext::StateReporter instance;
    return instance;
}
} // namespace import_context

bool ImportContext::PathList::add (const juce::String& path)
{
    if (! lookup.insert (path).second)
        return false;
    paths.add (path);
    return true;
}

void ImportContext::PathList::clear()
{
    paths.clear();
    lookup.clear();
}

bool ImportContext::shouldExit() const
{
    return job != nullptr && job->shouldExit();
}

void ImportContext::setState (const juce::String& text) const
{
    StateReporter report;
    {
        const std::lock_guard<std::mutex> lock (import_context::reporterLock());
        report = import_context::reporter();
    }
    // Called outside the lock: the reporter posts to the control bus and may take its own.
    if (report)
        report (true, text);
}

void ImportContext::setStateReporter (StateReporter newReporter)
{
    const std::lock_guard<std::mutex> lock (import_context::reporterLock());
    import_context::reporter() = std::move (newReporter);
}
} // namespace quelbrane_engine
