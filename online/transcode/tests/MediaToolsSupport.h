#pragma once

// Media for the conversion tests, made with JUCE or the ffmpeg tool, and the outside
// peers that check what a job wrote: ffprobe's view of a file and ffmpeg's own decode.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace transcode::testing
{
/** One channel's samples per entry. */
using Channels = std::vector<std::vector<float>>;

/** A sweep from a channel's own start frequency upwards: every lag looks different, so a
    correlation peaks only where the signals line up, and channels can be told apart. */
inline Channels sweep (double rate, int channels, int64_t length)
{
    Channels samples ((size_t) channels, std::vector<float> ((size_t) length));
    const auto seconds = (double) length / rate;
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto from = 300.0 + 170.0 * channel, to = from + 2500.0;
        for (int64_t i = 0; i < length; ++i)
        {
            const auto t = (double) i / rate;
            const auto phase = juce::MathConstants<double>::twoPi * (from * t + (to - from) * t * t / (2.0 * std::max (seconds, 1.0e-9)));
            samples[(size_t) channel][(size_t) i] = (float) (0.5 * std::sin (phase));
        }
    }
    return samples;
}

/** Writes the samples as a WAV file of that rate and depth; true when it was written. */
inline bool writeWav (const juce::File& file, double rate, int bits, const Channels& samples)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) samples.size(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    std::vector<const float*> planes;
    for (const auto& channel : samples)
        planes.push_back (channel.data());
    return writer->writeFromFloatArrays (planes.data(), (int) planes.size(), samples.empty() ? 0 : (int) samples[0].size());
}

struct ToolResult
{
    bool started = false;
    uint32_t exitCode = 1;
    juce::String output;
};

/** Runs a tool from /usr/bin to its end. */
inline ToolResult runTool (const juce::StringArray& arguments)
{
    ToolResult result;
    juce::ChildProcess process;
    result.started = process.start (arguments, juce::ChildProcess::wantStdOut);
    if (result.started)
    {
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        result.exitCode = process.getExitCode();
    }
    return result;
}

inline bool toolsInstalled()
{
    return juce::File ("/usr/bin/ffmpeg").existsAsFile() && juce::File ("/usr/bin/ffprobe").existsAsFile();
}

/** Runs ffmpeg quietly over the arguments; true when it succeeded. */
inline bool ffmpeg (juce::StringArray arguments)
{
    arguments.insert (0, "/usr/bin/ffmpeg");
    arguments.insert (1, "-nostdin");
    arguments.insert (2, "-y");
    arguments.insert (3, "-v");
    arguments.insert (4, "error");
    const auto result = runTool (arguments);
    return result.started && result.exitCode == 0;
}

/** What ffprobe says of a file's first audio stream and its container. */
struct Probe
{
    juce::String codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = -1.0;
    int audioStreams = 0;
    int videoStreams = 0;
    juce::var json;
};

inline Probe probe (const juce::File& file)
{
    Probe probed;
    const auto result = runTool ({ "/usr/bin/ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", file.getFullPathName() });
    if (! result.started || result.exitCode != 0)
        return probed;
    probed.json = juce::JSON::parse (result.output);
    if (const auto* streams = probed.json["streams"].getArray())
    {
        for (const auto& stream : *streams)
        {
            if (stream["codec_type"].toString() == "video")
                ++probed.videoStreams;
            if (stream["codec_type"].toString() != "audio")
                continue;
            if (probed.audioStreams++ == 0)
            {
                probed.codec = stream["codec_name"].toString();
                probed.sampleRate = stream["sample_rate"].toString().getIntValue();
                probed.channels = (int) stream["channels"];
            }
        }
    }
    probed.duration = probed.json["format"]["duration"].toString().getDoubleValue();
    return probed;
}

/** ffmpeg's own decode of every channel of a file's first audio stream as float samples,
    at the file's rate or, with a rate, resampled by ffmpeg to it; empty when it cannot
    decode it. */
inline Channels decode (const juce::File& file, int rate = 0)
{
    const auto channels = probe (file).channels;
    if (channels <= 0)
        return {};
    juce::TemporaryFile raw (".raw");
    juce::StringArray arguments { "-i", file.getFullPathName(), "-map", "0:a:0" };
    if (rate > 0)
        arguments.addArray ({ "-ar", juce::String (rate) });
    arguments.addArray ({ "-f", "f32le", "-c:a", "pcm_f32le", raw.getFile().getFullPathName() });
    if (! ffmpeg (arguments))
        return {};
    juce::MemoryBlock data;
    raw.getFile().loadFileAsData (data);
    const auto frames = (int64_t) (data.getSize() / sizeof (float)) / channels;
    Channels samples ((size_t) channels, std::vector<float> ((size_t) frames));
    const auto* interleaved = static_cast<const float*> (data.getData());
    for (int64_t i = 0; i < frames; ++i)
        for (int channel = 0; channel < channels; ++channel)
            samples[(size_t) channel][(size_t) i] = interleaved[i * channels + channel];
    return samples;
}

/** The normalised correlation of b against a, b shifted by lag samples. */
inline double correlation (const std::vector<float>& a, const std::vector<float>& b, int lag)
{
    double both = 0.0, first = 0.0, second = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto j = (int64_t) i + lag;
        if (j < 0 || j >= (int64_t) b.size())
            continue;
        both += (double) a[i] * b[(size_t) j];
        first += (double) a[i] * a[i];
        second += (double) b[(size_t) j] * b[(size_t) j];
    }
    return first > 0.0 && second > 0.0 ? both / std::sqrt (first * second) : 0.0;
}

/** The lag in [-range, range] at which b correlates best with a. */
inline int bestLag (const std::vector<float>& a, const std::vector<float>& b, int range)
{
    int best = 0;
    double bestValue = -2.0;
    for (int lag = -range; lag <= range; ++lag)
    {
        const auto value = correlation (a, b, lag);
        if (value > bestValue)
        {
            bestValue = value;
            best = lag;
        }
    }
    return best;
}
} // namespace transcode::testing
