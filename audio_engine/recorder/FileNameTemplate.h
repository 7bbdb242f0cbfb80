#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vorx
{
/** Builds the names of recorded stem files from a pattern with date and time placeholders
    ("%Y %m %D - " gives "2024 March 05 - ") and metadata tags ("%{artist}").

    The file always lands directly inside `folder`: the name is made legal, joined with
    getChildFile and checked to stay a child of the folder, and claimFile creates it
    exclusively, so an existing file is never reused or overwritten.
    A value type; use it from one thread at a time. */
struct FileNameTemplate
{
    struct Token
    {
        const char* shortForm;
        const char* longForm;
        juce::String (*value) (const juce::Time&);
    };

    /** The ten placeholders in the order they are expanded. */
    static const Token tokens[10];

    juce::File folder { juce::File::getSpecialLocation (juce::File::userHomeDirectory) };
    juce::String lead;
    juce::String pattern { "%Y %m %D - " };
    juce::String suffix;
    juce::String extension { ".tmp" };

    /** The legal file name for a recording started at `time` (no folder, no clash check). */
    juce::String buildName (const juce::Time& time, const juce::StringPairArray& metadata) const;

    /** The file the name gives inside `folder`, or the first free "name (2)", "name (3)"...
        sibling when it exists already. Not created. */
    juce::File buildFile (const juce::Time& time, const juce::StringPairArray& metadata) const;

    /** Creates the file for a recording and opens it for writing from its start. The file
        is created exclusively (a name taken in the meantime moves on to the next free one),
        so nothing that existed is ever written to. Null when no file could be created. */
    std::unique_ptr<juce::FileOutputStream> claimFile (const juce::Time& time, const juce::StringPairArray& metadata,
                                                      int bufferSize, juce::File& claimed) const;
};
} // namespace vorx
