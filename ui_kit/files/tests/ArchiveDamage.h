#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>

namespace zip_testing
{
/** Damages an archive's bytes the way transfers and disks do, one kind per call: a few
    bytes overwritten, a few runs of 0xff, or cuts. The tests read a few hundred archives
    damaged so, the benchmark many more. */
inline void damageArchive (juce::MemoryBlock& bytes, juce::Random& random)
{
    auto* data = static_cast<uint8_t*> (bytes.getData());
    const int kind = random.nextInt (3);
    for (int n = 1 + random.nextInt (8); --n >= 0;)
    {
        const auto at = (size_t) random.nextInt ((int) bytes.getSize());
        if (kind == 0)
            data[at] = (uint8_t) random.nextInt (256);
        else if (kind == 1)
            std::fill (data + at, data + juce::jmin (bytes.getSize(), at + 4), (uint8_t) 0xff);
        else
            bytes.setSize (juce::jmax ((size_t) 1, at));
    }
}
} // namespace zip_testing
