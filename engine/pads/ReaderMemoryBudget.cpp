#include "engine/pads/ReaderMemoryBudget.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <sys/resource.h>
#include <sys/sysinfo.h>

namespace quelbrane_engine
{
namespace
{
    /** "MemAvailable" of /proc/meminfo in bytes, or -1: the kernel's own estimate of what
        can be had without swapping, which sysinfo's free figure (page cache excluded)
        understates by far on a machine that has read many files. */
    std::int64_t readerBudgetAvailableBytes()
    {
        const auto text = juce::File ("/proc/meminfo").loadFileAsString();
        for (auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith ("MemAvailable:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;
        return -1;
    }
} // namespace

MemoryFigures ReaderMemoryBudget::readMachineFigures()
{
    MemoryFigures figures;
    struct sysinfo info {};
    if (sysinfo (&info) == 0)
    {
        figures.totalPhysical = static_cast<std::int64_t> (info.totalram) * info.mem_unit;
        figures.freePhysical = static_cast<std::int64_t> (info.freeram) * info.mem_unit;
    }
    if (const auto available = readerBudgetAvailableBytes(); available >= 0)
        figures.freePhysical = available;
    // A 64-bit process has 128 TiB of user address space unless a limit says less.
    figures.totalVirtual = std::int64_t (1) << 47;
    struct rlimit limit {};
    if (getrlimit (RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        figures.totalVirtual = static_cast<std::int64_t> (std::min<rlim_t> (limit.rlim_cur, static_cast<rlim_t> (figures.totalVirtual)));
    return figures;
}

std::int64_t ReaderMemoryBudget::budgetBytes (const MemoryFigures& figures, double percent)
{
    const auto memory = static_cast<double> (std::min (figures.totalPhysical, figures.totalVirtual));
    const auto share = std::llround (juce::jmax (0.0, memory * percent / 100.0));
    return std::min<std::int64_t> (maxBudgetBytes, share);
}

std::int64_t ReaderMemoryBudget::cacheBytes (std::int64_t lengthInSamples, int numChannels)
{
    const std::int64_t channels = std::max (2, numChannels);
    if (lengthInSamples <= 0)
        return 0;
    if (lengthInSamples > std::numeric_limits<std::int64_t>::max() / (2 * channels))
        return std::numeric_limits<std::int64_t>::max();
    return lengthInSamples * 2 * channels;
}

bool ReaderMemoryBudget::fits (std::int64_t lengthInSamples, int numChannels, const MemoryFigures& figures, double percent, std::int64_t heldBytes)
{
    const auto bytes = cacheBytes (lengthInSamples, numChannels);
    return bytes <= budgetBytes (figures, percent) - std::max<std::int64_t> (0, heldBytes) && bytes <= figures.freePhysical;
}
} // namespace quelbrane_engine
