#pragma once

// The real peers a user has (ffmpeg, ffprobe) make the test media and read what the
// encoder and muxer wrote.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

namespace transcodetests
{
inline juce::String runTool (const juce::String& tool, const juce::StringArray& arguments, int* exitCode = nullptr)
{
    juce::StringArray command { "/usr/bin/" + tool };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << tool << " is missing (scripts/setup installs it)";
        if (exitCode != nullptr)
            *exitCode = -1;
        return {};
    }
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    if (exitCode != nullptr)
        *exitCode = (int) process.getExitCode();
    return output;
}

/** Runs ffmpeg quietly with the arguments (overwriting its output); true when it succeeded. */
inline bool ffmpeg (const juce::StringArray& arguments)
{
    juce::StringArray all { "-v", "error", "-nostdin", "-y" };
    all.addArray (arguments);
    int code = -1;
    runTool ("ffmpeg", all, &code);
    return code == 0;
}

/** A sine tone of that many seconds in whatever format the file name says. */
inline bool makeTone (const juce::File& file, double seconds, int channels = 2)
{
    return ffmpeg ({ "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", juce::String (seconds), "-ac",
                     juce::String (channels), file.getFullPathName() });
}

/** A test-pattern video of that many seconds without sound (VP9 in a WebM, or the
    container's default). */
inline bool makeVideo (const juce::File& file, double seconds)
{
    return ffmpeg ({ "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", juce::String (seconds), "-an",
                     file.getFullPathName() });
}

inline juce::var probe (const juce::File& file)
{
    return juce::JSON::parse (runTool ("ffprobe", { "-v", "error", "-show_streams", "-show_format", "-show_packets", "-of", "json",
                                                    file.getFullPathName() }));
}

inline juce::var streamOfType (const juce::var& probed, const juce::String& type)
{
    if (const auto* streams = probed["streams"].getArray())
        for (const auto& stream : *streams)
            if (stream["codec_type"].toString() == type)
                return stream;
    return {};
}

inline int countStreams (const juce::var& probed)
{
    const auto* streams = probed["streams"].getArray();
    return streams == nullptr ? 0 : streams->size();
}

/** Presentation times (seconds) of the packets of the first stream of that type, in file order. */
inline std::vector<double> packetTimes (const juce::var& probed, const juce::String& type)
{
    std::vector<double> times;
    const auto index = streamOfType (probed, type)["index"];
    if (const auto* packets = probed["packets"].getArray())
        for (const auto& packet : *packets)
            if (! index.isVoid() && (int) packet["stream_index"] == (int) index && packet.hasProperty ("pts_time"))
                times.push_back (packet["pts_time"].toString().getDoubleValue());
    return times;
}

/** Where the stream of that type ends: its last packet's time plus its duration. */
inline double streamEnd (const juce::var& probed, const juce::String& type)
{
    double end = -1.0;
    const auto index = streamOfType (probed, type)["index"];
    if (const auto* packets = probed["packets"].getArray())
        for (const auto& packet : *packets)
            if (! index.isVoid() && (int) packet["stream_index"] == (int) index)
                end = std::max (end, packet["pts_time"].toString().getDoubleValue()
                                         + packet["duration_time"].toString().getDoubleValue());
    return end;
}

/** Every stream's decoding times strictly increase, in file order (packets whose time the
    container does not store, as Matroska's reordered pictures, are left out). */
inline bool timesStrictlyIncrease (const juce::var& probed)
{
    std::map<int, int64_t> last;
    if (const auto* packets = probed["packets"].getArray())
        for (const auto& packet : *packets)
        {
            if (! packet.hasProperty ("dts"))
                continue;
            const int stream = packet["stream_index"];
            const auto time = packet["dts"].toString().getLargeIntValue();
            if (last.count (stream) > 0 && time <= last[stream])
                return false;
            last[stream] = time;
        }
    return true;
}

/** The picture shown at that time, decoded by ffmpeg to RGB. */
struct DecodedFrame
{
    int width = 0, height = 0;
    juce::MemoryBlock rgb;

    juce::Colour at (int x, int y) const
    {
        const auto* p = static_cast<const uint8_t*> (rgb.getData()) + ((size_t) y * (size_t) width + (size_t) x) * 3;
        return juce::Colour (p[0], p[1], p[2]);
    }
};

inline DecodedFrame frameAt (const juce::File& video, double seconds, int width, int height)
{
    DecodedFrame frame;
    const auto raw = video.getSiblingFile (video.getFileNameWithoutExtension() + "_frame.rgb");
    // A slideshow holds each still until the next: the fps filter repeats them, so the
    // frame taken at that time (an output-side seek, after the filter) is the one shown.
    if (! ffmpeg ({ "-i", video.getFullPathName(), "-vf", "fps=50", "-ss", juce::String (seconds, 3), "-frames:v", "1", "-f",
                    "rawvideo", "-pix_fmt", "rgb24", raw.getFullPathName() }))
        return frame;
    raw.loadFileAsData (frame.rgb);
    raw.deleteFile();
    if (frame.rgb.getSize() == (size_t) width * (size_t) height * 3)
    {
        frame.width = width;
        frame.height = height;
    }
    return frame;
}

/** Colours a lossy codec keeps apart: each channel within the tolerance. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 24)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

inline juce::Image solidPicture (juce::Colour colour, int width = 160, int height = 90)
{
    juce::Image picture (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    picture.clear (picture.getBounds(), colour);
    return picture;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** What the code under test writes to the standard error stream while the object lives. */
class CapturedStderr
{
public:
    CapturedStderr() : file (juce::File::createTempFile ("stderr"))
    {
        std::fflush (stderr);
        saved = ::dup (2);
        if (auto* target = std::fopen (file.getFullPathName().toRawUTF8(), "w"))
        {
            ::dup2 (::fileno (target), 2);
            std::fclose (target);
        }
    }

    ~CapturedStderr()
    {
        restore();
        file.deleteFile();
    }

    juce::String text()
    {
        restore();
        return file.loadFileAsString();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        saved = -1;
    }

    juce::File file;
    int saved = -1;
};
} // namespace transcodetests
