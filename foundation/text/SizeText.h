#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kelt
{
/** A byte count as people read it: "" for 0, "1 Byte", "512 Bytes" (also for
    negative counts), then "1.5 KB", "2.0 MB", "3.1 GB" with one decimal. The
    unit words go through juce::translate. Any thread. */
juce::String getSizeText (int64_t bytes);

/** The name the foundation and the framework's size label use for getSizeText. */
inline juce::String describeSizeInBytes (int64_t bytes) { return getSizeText (bytes); }

/** Units of splitSize. */
enum class SizeUnit { bytes = 0, kilobytes = 1, megabytes = 2, gigabytes = 3 };

struct SplitSize
{
    int64_t amount = 0;
    SizeUnit unit = SizeUnit::bytes;
    bool operator== (const SplitSize&) const = default;
};

/** The byte count as a whole amount of its largest unit, truncated: below 1024
    (and negative) in bytes, then KB, MB, GB. 0 stays 0 bytes, so an editor that
    shows an empty size never turns it into 1. */
SplitSize splitSize (int64_t bytes);

/** The number of bytes in one unit (1, 2^10, 2^20, 2^30). */
int64_t bytesPerUnit (SizeUnit unit);
} // namespace kelt
