#pragma once

#include <cstddef>
#include <cstdint>

/** The built-in skin as the build compiles it from the folder skin/ (SkinTable.cmake):
    every file under its path below that folder with "\" between folders, such as
    "images\\logo.svg", in the order of the upper-cased names. The data live for the
    whole run; any thread may read them. */
namespace resources::skin_table
{
/** The hash the table is keyed by: h = 31 * h + c over the name's code points, wrapping
    as a signed 32-bit value (what juce::String::hashCode gives). A broken UTF-8 sequence
    counts one code point per byte; no table name has one. */
constexpr std::int32_t nameHash (const char8_t* utf8) noexcept
{
    std::uint32_t h = 0;
    for (auto* p = utf8; *p != 0;)
    {
        std::uint32_t c = *p++;
        int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
        c &= more == 3 ? 0x07u : more == 2 ? 0x0fu : more == 1 ? 0x1fu : 0xffu;
        for (; more > 0 && (*p & 0xc0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3fu);
        h = 31u * h + c;
    }
    return (std::int32_t) h;
}

/** How many files the table holds. */
extern const int fileCount;

/** The name at that place of the table; null beyond it. */
const char* getFileName (int index) noexcept;

/** The file of exactly that name (UTF-8, case-sensitive, "\" between folders): its bytes,
    followed by a zero byte that `size` does not count; null and size 0 for any other name. */
const void* find (const char* name, int& size) noexcept;
} // namespace resources::skin_table
