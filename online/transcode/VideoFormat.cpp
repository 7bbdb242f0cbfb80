/*
 * Keeps what video targets have in common, their name, extensions, track list and closing seconds,
 * and supplies defaults that offer no audio format and build no video, for derived classes to
 * override.
 */
#include "online/transcode/VideoFormat.h"

#include "online/transcode/TranscodeManager.h"

namespace transcode
{
VideoFormat::VideoFormat (const juce::String& formatName, const juce::StringArray& fileExtensions)
    : name (formatName), extensions (fileExtensions)
{
}

VideoFormat::~VideoFormat() = default;

void VideoFormat::setMetadata (const MetadataEntry* entries, int count)
{
    // A count of 0 just empties the list and reads no entry.
    metadata = MetadataList();
    for (int i = 0; i < count; ++i)
        metadata.add (entries[i]);
}

void VideoFormat::setClosingSeconds (int32_t seconds)
{
    closingSeconds = seconds;
}

const juce::StringArray& VideoFormat::getFileExtensions() const
{
    return extensions;
}

bool VideoFormat::canHandleFile (const juce::File& file) const
{
    const auto fileName = file.getFileName();
    const auto dot = fileName.lastIndexOfChar ('.');
    // "set.one.webm" is looked up as ".webm"; "webm" without a dot is refused.
    return dot >= 0 && extensions.contains (fileName.substring (dot), false);
}

juce::AudioFormat* VideoFormat::getAudioFormat (const Manager&) const
{
    return nullptr;
}

bool VideoFormat::encode (const juce::File&, const juce::File&)
{
    return false;
}
} // namespace transcode
