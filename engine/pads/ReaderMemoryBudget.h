#pragma once

#include <cstdint>
#include <functional>

namespace quelbrane_engine
{
/** The machine's memory as the reader factory weighs it before it decodes a whole media
    into memory. */
struct MemoryFigures
{
    std::int64_t totalPhysical = 0;
    std::int64_t freePhysical = 0;
    std::int64_t totalVirtual = 0;
};

/** Whether a media may be decoded whole into memory (16-bit samples) or must stream from
    disk. Values only; any thread. */
struct ReaderMemoryBudget
{
    static constexpr double defaultPercent = 60.0;
    /** 4 GiB - 1: the most any one process spends on whole-file caches together. */
    static constexpr std::int64_t maxBudgetBytes = (std::int64_t (1) << 32) - 1;

    /** This machine now: physical memory from the kernel's figures (what is available,
        page cache included, as free), the address space from the process's limit. */
    static MemoryFigures readMachineFigures();

    /** min (4 GiB - 1, min (physical, address space) x percent / 100, rounded). */
    static std::int64_t budgetBytes (const MemoryFigures& figures, double percent);

    /** The bytes a whole-file cache of the media takes: 16-bit samples of every channel,
        and never less than two channels' worth. */
    static std::int64_t cacheBytes (std::int64_t lengthInSamples, int numChannels);

    /** Fits when its cache takes no more than the budget less what caches already hold,
        and no more than the free physical memory. */
    static bool fits (std::int64_t lengthInSamples, int numChannels, const MemoryFigures& figures, double percent, std::int64_t heldBytes);
};
} // namespace quelbrane_engine
