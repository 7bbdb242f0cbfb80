#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace remote_media::mixcloudtests
{
/** One part of a multipart/form-data body as it was sent. */
struct SentPart
{
    juce::String name, fileName, type;
    std::string bytes;
};

/** The parts of a multipart body, in order; empty when the body is not one. */
inline std::vector<SentPart> partsOf (const juce::MemoryBlock& body)
{
    std::vector<SentPart> parts;
    const std::string text (static_cast<const char*> (body.getData()), body.getSize());
    const auto firstLineEnd = text.find ("\r\n");
    if (text.rfind ("--", 0) != 0 || firstLineEnd == std::string::npos)
        return parts;
    const auto delimiter = "\r\n" + text.substr (0, firstLineEnd);
    auto position = firstLineEnd;
    for (;;)
    {
        if (text.compare (position, 2, "\r\n") != 0)
            break;
        const auto headerEnd = text.find ("\r\n\r\n", position + 2);
        if (headerEnd == std::string::npos)
            break;
        const auto contentStart = headerEnd + 4;
        const auto next = text.find (delimiter, contentStart);
        if (next == std::string::npos)
            break;
        SentPart part;
        juce::StringArray headers;
        headers.addLines (juce::String (text.substr (position + 2, headerEnd - position - 2)));
        for (auto& header : headers)
        {
            if (header.startsWithIgnoreCase ("Content-Disposition:"))
            {
                part.name = header.fromFirstOccurrenceOf ("name=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
                part.fileName = header.fromFirstOccurrenceOf ("filename=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            }
            else if (header.startsWithIgnoreCase ("Content-Type:"))
            {
                part.type = header.fromFirstOccurrenceOf (":", false, false).trim();
            }
        }
        part.bytes = text.substr (contentStart, next - contentStart);
        parts.push_back (part);
        position = next + delimiter.size();
    }
    return parts;
}

inline juce::StringArray namesOf (const std::vector<SentPart>& parts)
{
    juce::StringArray names;
    for (auto& part : parts)
        names.add (part.name);
    return names;
}

inline const SentPart* findPart (const std::vector<SentPart>& parts, const juce::String& name)
{
    for (auto& part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

/** Writes a 16-bit stereo 44.1 kHz PCM WAV of `seconds` of a changing tone, as a recording
    would be: a few megabytes for a few seconds. */
inline bool writeRecording (const juce::File& file, double seconds)
{
    const auto frames = static_cast<juce::uint32> (seconds * 44100.0);
    const juce::uint32 dataBytes = frames * 4;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (static_cast<int> (dataBytes));
    for (juce::uint32 i = 0; i < frames; ++i)
    {
        const auto sample = static_cast<short> (12000.0 * std::sin (i * (0.01 + (i % 44100) * 1.0e-7)));
        out.writeShort (sample);
        out.writeShort (static_cast<short> (-sample));
    }
    return file.replaceWithData (out.getData(), out.getDataSize());
}

/** The bytes of a file, as a part carries them. */
inline std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace remote_media::mixcloudtests
