/*
 * Turns a byte count into a translated display text or into a whole amount with its unit. Both
 * choose the unit by the same 1024-based limits, but the text rounds to one decimal while the
 * split truncates: 1536 bytes read as 1.5 KB and split into 1 kilobyte.
 */
#include "foundation/text/SizeText.h"

namespace kelt
{
namespace
{
constexpr int64_t kb = 1024, mb = kb * 1024, gb = mb * 1024;

juce::String withOneDecimal (int64_t bytes, int64_t unit, const char* unitName)
{
    // Built by hand so no locale can turn the point into a comma.
    return juce::String ((double) bytes / (double) unit, 1) + " " + juce::translate (unitName);
}
} // namespace

juce::String getSizeText (int64_t bytes)
{
    if (bytes == 0)
        return {};
    if (bytes == 1)
        return "1 " + juce::translate ("Byte");
    if (bytes < kb)
        return juce::String (bytes) + " " + juce::translate ("Bytes");
    if (bytes < mb)
        return withOneDecimal (bytes, kb, "KB");
    if (bytes < gb)
        return withOneDecimal (bytes, mb, "MB");
    return withOneDecimal (bytes, gb, "GB");
}

SplitSize splitSize (int64_t bytes)
{
    if (bytes < kb)
        return { bytes, SizeUnit::bytes };
    if (bytes < mb)
        return { bytes / kb, SizeUnit::kilobytes };
    if (bytes < gb)
        return { bytes / mb, SizeUnit::megabytes };
    // Gigabytes are the largest unit, so the amount has no upper limit here.
    return { bytes / gb, SizeUnit::gigabytes };
}

int64_t bytesPerUnit (SizeUnit unit)
{
    switch (unit)
    {
        case SizeUnit::bytes: return 1;
        case SizeUnit::kilobytes: return kb;
        case SizeUnit::megabytes: return mb;
        case SizeUnit::gigabytes: return gb;
    }
    // Reached only by a value cast from outside the enumerators; it then counts as bytes.
    return 1;
}
} // namespace kelt
