#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace transcode
{
/** One track of a recording's track list; a video target shows its picture from its
    start time on. */
struct MetadataEntry
{
    juce::String artist;
    juce::String title;
    int32_t startTimeMs = 0;
    juce::Image picture; // may be invalid
};

/** A recording's track list, in order. A value: copies copy every entry. */
class MetadataList
{
public:
    void add (const MetadataEntry& entry) { entries.push_back (entry); }
    int size() const noexcept { return (int) entries.size(); }
    bool isEmpty() const noexcept { return entries.empty(); }
    const MetadataEntry& operator[] (int index) const { return entries[(size_t) index]; }
    MetadataEntry& operator[] (int index) { return entries[(size_t) index]; }
    auto begin() const noexcept { return entries.begin(); }
    auto end() const noexcept { return entries.end(); }

private:
    std::vector<MetadataEntry> entries;
};
} // namespace transcode
