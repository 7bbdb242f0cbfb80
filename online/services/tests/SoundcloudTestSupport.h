#pragma once

#include "online/services/SoundcloudService.h"
#include "online/services/tests/ServicesTestSupport.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace remote_media::servicetests
{
/** One part of a multipart/form-data body as it arrived. */
struct FormPart
{
    juce::String name, fileName, contentType;
    juce::MemoryBlock data;
    juce::String text() const { return data.toString(); }
};

/** The parts of a multipart body, in order; empty when the body is not one. */
inline std::vector<FormPart> readMultipart (const juce::MemoryBlock& body, const juce::String& contentTypeHeader)
{
    std::vector<FormPart> parts;
    const auto boundary = contentTypeHeader.fromFirstOccurrenceOf ("boundary=", false, false).trim();
    if (boundary.isEmpty())
        return parts;

    const auto* begin = static_cast<const char*> (body.getData());
    const auto* end = begin + body.getSize();
    const std::string delimiter = ("--" + boundary).toStdString();
    const std::string nextDelimiter = "\r\n" + delimiter;
    const std::string headerEnd = "\r\n\r\n";

    if (body.getSize() < delimiter.size() || ! std::equal (delimiter.begin(), delimiter.end(), begin))
        return parts;

    auto* at = begin + delimiter.size();
    while (end - at >= 2 && at[0] == '\r' && at[1] == '\n')
    {
        const auto* headersStart = at + 2;
        const auto* headersEnd = std::search (headersStart, end, headerEnd.begin(), headerEnd.end());
        if (headersEnd == end)
            break;
        const auto* dataStart = headersEnd + headerEnd.size();
        const auto* dataEnd = std::search (dataStart, end, nextDelimiter.begin(), nextDelimiter.end());
        if (dataEnd == end)
            break;

        FormPart part;
        juce::StringArray lines;
        lines.addLines (juce::String (headersStart, (size_t) (headersEnd - headersStart)));
        for (auto& line : lines)
        {
            if (line.startsWithIgnoreCase ("Content-Disposition:"))
            {
                part.name = line.fromFirstOccurrenceOf ("name=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
                if (line.contains ("filename=\""))
                    part.fileName = line.fromFirstOccurrenceOf ("filename=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            }
            else if (line.startsWithIgnoreCase ("Content-Type:"))
            {
                part.contentType = line.fromFirstOccurrenceOf (":", false, false).trim();
            }
        }
        part.data.append (dataStart, (size_t) (dataEnd - dataStart));
        parts.push_back (std::move (part));
        at = dataEnd + nextDelimiter.size();
    }
    return parts;
}

inline const FormPart* findPart (const std::vector<FormPart>& parts, const juce::String& name)
{
    for (auto& part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

/** A 16-bit stereo WAV of noise, `seconds` long at 44.1 kHz, as a recording would be. */
inline juce::MemoryBlock writeRecording (const juce::File& file, int seconds)
{
    const uint32_t sampleRate = 44100, channels = 2, bytesPerSample = 2;
    const uint32_t dataBytes = sampleRate * channels * bytesPerSample * (uint32_t) seconds;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * channels * bytesPerSample));
    out.writeShort ((short) (channels * bytesPerSample));
    out.writeShort ((short) (bytesPerSample * 8));
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    juce::Random random (42);
    for (uint32_t i = 0; i < dataBytes / 2; ++i)
        out.writeShort ((short) random.nextInt (65536));
    auto bytes = out.getMemoryBlock();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return bytes;
}

/** The upload requests' multipart parts, in the order the fake got them. */
inline std::vector<std::vector<FormPart>> uploadedParts (quelbrane_testing::FakeOnlineService& service)
{
    std::vector<std::vector<FormPart>> all;
    for (auto& request : service.getRequestsTo ("/tracks.json"))
        all.push_back (readMultipart (request.bodyBytes, request.headers["Content-Type"]));
    return all;
}
} // namespace remote_media::servicetests
