/*
 * Helpers for the Mixcloud upload tests that list a sent form's part names and read a whole file
 * for comparison.
 */
#pragma once

#include "online/services/tests/ServicesTestSupport.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace remote_media::mixcloudtests
{
using servicetests::findPart;
using servicetests::FormPart;
using servicetests::readMultipart;

// Keeps the order of the parts and repeated names, so a test can check both.
inline juce::StringArray namesOf (const std::vector<FormPart>& parts)
{
    juce::StringArray names;
    for (auto& part : parts)
        names.add (part.name);
    return names;
}

using servicetests::writeRecording;

/** The bytes of a file, as a part carries them. */
inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    // A file that does not exist leaves the block empty.
    file.loadFileAsData (block);
    return block;
}
} // namespace remote_media::mixcloudtests
