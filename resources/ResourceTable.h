#pragma once

#include <cstddef>

/** The table the build writes (ResourceTable.cpp in the build folder); read it
    through Resources.h. */
namespace resources::embedded
{
struct Entry
{
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

/** `tableSize` entries, then one whose name is null. */
extern const Entry table[];
extern const std::size_t tableSize;
} // namespace resources::embedded
