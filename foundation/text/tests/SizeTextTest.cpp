/*
 * Checks how a byte count is turned into readable text and split into a whole number and a unit.
 * The text keeps one decimal from kilobytes upwards, while the split truncates.
 */
#include "foundation/text/SizeText.h"

#include <gtest/gtest.h>

using kelt::SizeUnit;
using kelt::SplitSize;

TEST (SizeText, NamesTheLargestUnitWithOneDecimal)
{
    // Zero gives empty text and only 1 takes the singular. 1536 / 1024 gives "1.5 KB", and five
    // and a half times 2^30 gives "5.5 GB".
    const std::pair<int64_t, const char*> cases[] = {
        { 0, "" },
        { 1, "1 Byte" },
        { 2, "2 Bytes" },
        { 1023, "1023 Bytes" },
        { -5, "-5 Bytes" },
        { 1024, "1.0 KB" },
        { 1536, "1.5 KB" },
        { 1572864, "1.5 MB" },
        { (int64_t) 1 << 30, "1.0 GB" },
        { ((int64_t) 5 << 30) + ((int64_t) 1 << 29), "5.5 GB" },
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ (kelt::getSizeText (bytes), juce::String (expected)) << bytes;
    EXPECT_EQ (kelt::describeSizeInBytes (1536), "1.5 KB");
}

TEST (SizeText, SplitKeepsZeroAsZeroAndTruncatesToTheLargestUnit)
{
    // 1536 splits to 1 kilobyte, losing the half. Gigabytes are the largest unit, so 5000 of them
    // stay 5000. The casts come before the shifts because the results don't fit a 32-bit int.
    const std::pair<int64_t, SplitSize> cases[] = {
        { 0, { 0, SizeUnit::bytes } },
        { 1, { 1, SizeUnit::bytes } },
        { -7, { -7, SizeUnit::bytes } },
        { 1023, { 1023, SizeUnit::bytes } },
        { 1536, { 1, SizeUnit::kilobytes } },
        { (int64_t) 3 << 20, { 3, SizeUnit::megabytes } },
        { (int64_t) 5 << 30, { 5, SizeUnit::gigabytes } },
        { (int64_t) 5000 << 30, { 5000, SizeUnit::gigabytes } },
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ (kelt::splitSize (bytes), expected) << bytes;
    EXPECT_EQ (kelt::bytesPerUnit (SizeUnit::gigabytes), (int64_t) 1 << 30);
}
