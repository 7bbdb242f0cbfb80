#pragma once

#include <juce_core/juce_core.h>

namespace samples
{
/** The kinds of files the folder browser tells apart, each with its wildcard list as the
    program has always written it (these texts also serve as file-chooser patterns).

    A file is of a kind when its extension, compared whole and ignoring case, is one of the
    list's "*.ext" patterns. A file without an extension is of no kind; a folder is of no
    kind either. Pure: any thread. */
struct FileKinds
{
    static const juce::String audio;
    static const juce::String video;
    static const juce::String picture;
    static const juce::String live;
    static const juce::String sequence;

    /** True when `extension` (with or without its leading ".") is one of the patterns of
        `wildcardList` (patterns separated by ";" or ","). */
    static bool listHasExtension (const juce::String& wildcardList, const juce::String& extension);

    /** True when `file` is not a folder and its extension is in `wildcardList`. */
    static bool isOfKind (const juce::File& file, const juce::String& wildcardList);

    /** True when a file name passes a filter written as a wildcard list: a "*.ext" pattern
        by the extension rule above; any other pattern ("*", "kick*.wav") by matching the
        whole name, ignoring case. An empty list passes nothing. */
    static bool nameMatchesList (const juce::String& fileName, const juce::String& wildcardList);
};
} // namespace samples
