#include "audio_engine/warping/TimeStretchKit.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace vorx
{
namespace
{
constexpr float minStretch = 0.25f;
constexpr float maxStretch = 10.0f;
constexpr float maxCombinedFactor = 10.0f;
constexpr int spliceMs = 20;
constexpr int searchMs = 10;
constexpr int crossFadeMs = 6;

/** TimeStretchKit over SoundTouch's WSOLA stretcher.

    SoundTouch pushes: input goes in, output appears in whole processing batches of a few
    tens of milliseconds. The pull contract is kept by asking for enough input to complete
    every batch the requested output still lacks, plus one: what a batch gives beyond the
    request waits in SoundTouch's output queue and is handed out first next time, when the
    answer is 0 until it runs low. The queue therefore never holds more than about two
    batches, and the answer never exceeds the bound worked out at creation.

    SoundTouch's queues grow on demand and never shrink: creation drives them through the
    deepest backlog and the longest burst the supported tempos can cause, so that the
    processing calls find them large enough. */
class SoundTouchTimeStretchKit final : public TimeStretchKit
{
public:
    explicit SoundTouchTimeStretchKit (const Settings& s)
        : numChannels (s.numChannels), maxOutputFrames (s.maxOutputFramesPerCall), minCombinedFactor (s.minCombinedFactor)
    {
        engine.setChannels (static_cast<uint> (numChannels));
        engine.setSampleRate (static_cast<uint> (std::lround (s.sampleRate)));
        engine.setSetting (SETTING_USE_QUICKSEEK, s.mode == 1 ? 1 : 0);
        engine.setSetting (SETTING_USE_AA_FILTER, 0);
        // Splices of 20 ms found within 10 ms: SoundTouch's own choice (40 to 90 ms found
        // within 15 to 20 ms, by tempo) places the start and end of a sound up to a splice
        // late or early at fast tempos, and at slow ones shifts each of the 1 / tempo copies
        // of an edge by up to the search window, so a stretched sound could come out longer
        // or shorter than asked by more than a 512-frame block. The shorter cross-fade keeps
        // the cost of the more frequent splices near what the longer ones cost.
        engine.setSetting (SETTING_SEQUENCE_MS, spliceMs);
        engine.setSetting (SETTING_SEEKWINDOW_MS, searchMs);
        engine.setSetting (SETTING_OVERLAP_MS, crossFadeMs);
        engine.setTempo (1.0);
        engine.setPitch (1.0);
        maxInputFrames = findMaxInputFrames();
        interleavedInput.assign (static_cast<size_t> (maxInputFrames * numChannels), 0.0f);
        interleavedOutput.assign (static_cast<size_t> (maxOutputFrames * numChannels), 0.0f);
        prewarm();
    }

    void setStretchAndPitch (float newStretch, float& newPitch) override
    {
        newStretch = std::clamp (newStretch, minStretch, maxStretch);
        if (! (newPitch > 0.0f))
            newPitch = pitch;
        newPitch = std::clamp (newPitch * newStretch, minCombinedFactor, maxCombinedFactor) / newStretch;

        if (newStretch != stretch)
        {
            stretch = newStretch;
            engine.setTempo (1.0 / static_cast<double> (stretch));
        }
        if (newPitch != pitch)
        {
            // At pitch 1 the transposer only copies; its filter would cost a 64-tap FIR.
            pitch = newPitch;
            engine.setSetting (SETTING_USE_AA_FILTER, pitch != 1.0f ? 1 : 0);
            engine.setPitch (static_cast<double> (pitch));
        }
    }

    int getFramesNeeded (int outputFrames) override
    {
        if (outputFrames > maxOutputFrames)
            return -1;
        const int available = static_cast<int> (engine.numSamples());
        if (outputFrames <= available)
            return 0;
        return std::min (maxInputFrames, inputFor (outputFrames - available, static_cast<int> (engine.numUnprocessedSamples())));
    }

    int getMaxInputFrames() const override { return maxInputFrames; }

    int process (const float* const* input, int numInputFrames, float* const* output, int numOutputFrames) override
    {
        if (numInputFrames < 0 || numInputFrames > maxInputFrames || numOutputFrames < 0 || numOutputFrames > maxOutputFrames)
            return -1;
        if (numInputFrames > 0)
        {
            interleave (input, numInputFrames);
            engine.putSamples (interleavedInput.data(), static_cast<uint> (numInputFrames));
        }
        const int received = static_cast<int> (engine.receiveSamples (interleavedOutput.data(), static_cast<uint> (numOutputFrames)));
        deinterleave (output, received, numOutputFrames);
        position += received / static_cast<double> (stretch);
        return received;
    }

    void flush() override
    {
        engine.clear();
        position = 0.0;
    }

    std::int64_t getTimePosition() const override { return static_cast<std::int64_t> (std::floor (position)); }

private:
    /** Input that completes enough batches for `missing` more output frames, with
        `unprocessed` frames already waiting inside. */
    int inputFor (int missing, int unprocessed) const
    {
        // Behind a transposer (pitch up to 1) the waiting frames are counted after it.
        const double waiting = unprocessed * (pitch <= 1.0f ? static_cast<double> (pitch) : 1.0);
        // The transposer after the stretcher (pitch above 1) rounds each batch either way.
        const int batchOut = std::max (1, engine.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE) - 1);
        const int batchIn = engine.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE) + 2;
        const int firstBatch = engine.getSetting (SETTING_INITIAL_LATENCY);
        // One batch more than the count: the first batch after a flush is shorter.
        const int batches = (missing + batchOut - 1) / batchOut + 1;
        const auto needed = static_cast<int> (std::ceil (firstBatch + (batches - 1) * static_cast<double> (batchIn) - waiting));
        return std::max (1, needed);
    }

    /** The largest answer over the supported stretches and pitches, from an empty engine
        (waiting frames and queued output only lower it), with a margin for the points
        between the ones tried. */
    int findMaxInputFrames()
    {
        int largest = 0;
        for (float p : { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f })
            for (int i = 0; i <= 64; ++i)
            {
                float applied = p;
                setStretchAndPitch (minStretch * std::pow (maxStretch / minStretch, static_cast<float> (i) / 64.0f), applied);
                largest = std::max (largest, inputFor (maxOutputFrames, 0));
            }
        float unity = 1.0f;
        setStretchAndPitch (1.0f, unity);
        return largest + largest / 4 + 64;
    }

    void prewarm()
    {
        float unity = 1.0f;
        std::vector<float> silence;
        const auto putSilence = [&] (int frames) {
            silence.assign (static_cast<size_t> (frames * numChannels), 0.0f);
            engine.putSamples (silence.data(), static_cast<uint> (frames));
        };

        // The deepest input queue: what is waiting plus what a call adds never exceeds the
        // largest answer, and a whole one in a single call fills every queue on the way in.
        setStretchAndPitch (minStretch, unity);
        const int deepest = engine.getSetting (SETTING_INITIAL_LATENCY);
        putSilence (maxInputFrames);
        engine.clear();

        // The longest output burst: a switch to the slowest tempo with that backlog waiting
        // turns all of it into batches at once.
        setStretchAndPitch (maxStretch, unity);
        const int slowest = engine.getSetting (SETTING_INITIAL_LATENCY);
        const int skip = std::max (1, engine.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE));
        const int burst = ((deepest - slowest) / skip + 2) * engine.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE) + 2 * maxOutputFrames;
        putSilence (inputFor (burst, 0));
        engine.clear();

        // Ordinary calls from a clean start across the range.
        const int rowLength = std::max (maxInputFrames, maxOutputFrames);
        std::vector<float> planar (static_cast<size_t> (rowLength * numChannels), 0.0f);
        std::vector<float*> rows;
        for (int c = 0; c < numChannels; ++c)
            rows.push_back (planar.data() + c * rowLength);
        for (float s : { minStretch, 0.5f, 1.0f, 2.0f, maxStretch })
        {
            setStretchAndPitch (s, unity);
            for (int call = 0; call < 16; ++call)
                process (rows.data(), getFramesNeeded (maxOutputFrames), rows.data(), maxOutputFrames);
            flush();
        }
        setStretchAndPitch (1.0f, unity);
    }

    void interleave (const float* const* input, int n)
    {
        float* out = interleavedInput.data();
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < numChannels; ++c)
                *out++ = input[c][i];
    }

    void deinterleave (float* const* output, int received, int total)
    {
        const float* in = interleavedOutput.data();
        for (int i = 0; i < received; ++i)
            for (int c = 0; c < numChannels; ++c)
                output[c][i] = *in++;
        for (int c = 0; c < numChannels; ++c)
            std::fill (output[c] + received, output[c] + total, 0.0f);
    }

    soundtouch::SoundTouch engine;
    int numChannels;
    int maxOutputFrames;
    int maxInputFrames = 0;
    float minCombinedFactor;
    float stretch = 1.0f;
    float pitch = 1.0f;
    double position = 0.0;
    std::vector<float> interleavedInput, interleavedOutput;
};
} // namespace

std::unique_ptr<TimeStretchKit> TimeStretchKit::create (const Settings& s)
{
    // SoundTouch refuses rates above 192 kHz and more than 16 channels.
    if (s.maxOutputFramesPerCall < 1 || s.maxOutputFramesPerCall > 1024 || s.numChannels < 1 || s.numChannels > 16
        || ! (s.sampleRate >= 8000.0f && s.sampleRate <= 192000.0f) || ! (s.minCombinedFactor > 0.0f && s.minCombinedFactor <= 1.0f))
        return nullptr;
    try
    {
        return std::make_unique<SoundTouchTimeStretchKit> (s);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}
} // namespace vorx
