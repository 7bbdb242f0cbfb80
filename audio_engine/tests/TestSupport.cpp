/*
 * Supplies signals with known content, file writers and measurements for the audio tests, and
 * registers the set-up that has to run before them. The ramp reader and ramp source give samples
 * that name their own position, so a test can tell from the output which frames were read. Tones
 * go the other way, through files or effects, and are judged afterwards by frequency and peak.
 */
#include "audio_engine/tests/TestSupport.h"

#include "effects/zelp/Backend.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

namespace
{
// zelp's table must be filled before any audio object exists, as the program's start-up
// does. The start-up thread is left flushing denormals by the optimised back end, but the
// tests render on this thread in place of the audio thread, which keeps them: so the mode
// goes back to what the process started with.
struct ZelpEnvironment : ::testing::Environment
{
    void SetUp() override
    {
        const quelbrane_testing::DenormalModeScope audioThreadMode (quelbrane_testing::DenormalModeScope::asBefore);
        zelp::Backend::initialise();
    }
};
// The initialiser runs during static initialisation, so the environment is registered before the
// tests start. GoogleTest takes ownership of the object and deletes it.
const auto* const zelpEnvironment = ::testing::AddGlobalTestEnvironment (new ZelpEnvironment());
} // namespace

namespace vorx::fixtures
{
RampReader::RampReader (juce::int64 length, double rate, int channels) : juce::AudioFormatReader (nullptr, "Ramp")
{
    sampleRate = rate;
    lengthInSamples = length;
    numChannels = static_cast<unsigned int> (channels);
    bitsPerSample = 32;
    // With this flag set, callers treat the int buffers handed to readSamples as floats, which is
    // why that method casts them.
    usesFloatingPointData = true;
}

bool RampReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    ++reads;
    for (int c = 0; c < numDest; ++c)
    {
        // A null entry marks a channel the caller does not want.
        if (dest[c] == nullptr)
            continue;
        auto* out = reinterpret_cast<float*> (dest[c]) + destOffset;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto p = start + i;
            // Position 524288 gives 0.5 on channel 0 and -0.5 on the others. Floats hold whole
            // numbers exactly up to 2^24, so positions stay exact up to 16777216. A failing read
            // still writes zeros and then answers false.
            const float v = failReads || p < 0 || p >= lengthInSamples ? 0.0f : rampValue (p);
            out[i] = c == 0 ? v : -v;
        }
    }
    return ! failReads;
}

void RampSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    for (int c = 0; c < info.buffer->getNumChannels(); ++c)
        for (int i = 0; i < info.numSamples; ++i)
        {
            const auto p = position + i;
            const float v = p < 0 || p >= length ? 0.0f : rampValue (p);
            info.buffer->setSample (c, info.startSample + i, c == 0 ? v : -v);
        }
    // The position moves on by the full request even past the end, where the output is silence.
    position += info.numSamples;
}

juce::AudioBuffer<float> render (juce::AudioSource& source, int numSamples)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    return out;
}

juce::AudioBuffer<float> makeTone (double frequency, float level, double rate, int numSamples, int channels)
{
    juce::AudioBuffer<float> audio (channels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase comes from the sample index in double precision, so no rounding error builds
        // up over a long tone.
        const float v = level * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, v);
    }
    return audio;
}

double estimateFrequency (const float* s, int n, double rate)
{
    int first = -1, last = -1, crossings = 0;
    // Only rising crossings count, one per period of a plain sine. A tone that starts at zero has
    // no negative sample before it, so its first frame is not counted.
    for (int i = 1; i < n; ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    if (crossings < 2)
        return 0.0;
    // N crossings span N - 1 periods: crossings at samples 100, 200 and 300 at 44100 Hz give 2 *
    // 44100 / 200 = 441 Hz.
    return (crossings - 1) * rate / (last - first);
}

float peakLevel (const float* s, int n)
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (s[i]));
    return peak;
}

bool writeWithJuce (const juce::File& file, const juce::String& kind, const juce::AudioBuffer<float>& audio, double rate)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (kind == "wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (kind == "aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (kind == "flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (kind == "ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    if (format == nullptr)
        return false;
    // A JUCE output stream on an existing file starts at its end, so an old file would be appended
    // to rather than replaced.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    const int quality = kind == "ogg" ? 8 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()),
                                                                              kind == "ogg" ? 32 : 16, {}, quality));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only once it has been created. Releasing it earlier would leak it
    // on failure, and not releasing it would delete it twice. The writer's destructor completes
    // the file on return.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool ffmpegAvailable()
{
    static const bool available = juce::File ("/usr/bin/ffmpeg").existsAsFile();
    return available;
}

bool encodeWithFfmpeg (const juce::File& wav, const juce::File& out, const juce::String& codecArguments)
{
    juce::ChildProcess process;
    juce::StringArray args { "/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.getFullPathName() };
    // Tokens split at spaces outside double quotes. ffmpeg applies options to the next file named,
    // so these must stand between the input and the output path.
    args.addTokens (codecArguments, " ", "\"");
    args.add (out.getFullPathName());
    if (! process.start (args))
        return false;
    process.waitForProcessToFinish (60000);
    // An output that is absent or empty counts as a failure even when the exit code is zero.
    return process.getExitCode() == 0 && out.getSize() > 0;
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, juce::int64 start, int numSamples)
{
    // At least one channel is allocated, even for a reader that reports none.
    juce::AudioBuffer<float> out (static_cast<int> (juce::jmax (1u, reader.numChannels)), numSamples);
    out.clear();
    reader.read (&out, 0, numSamples, start, true, true);
    return out;
}

} // namespace vorx::fixtures
