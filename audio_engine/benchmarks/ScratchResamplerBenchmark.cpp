// The scratch resampler alone at steady speeds above 1, where it band-limits with the
// widened filter: 512-frame blocks of stereo noise from memory, with the taps from rows
// prepared per speed and looked up tap by tap. Reports output frames per second.

#include "audio_engine/scratch/ScratchMethod.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr int blockSize = 512;

/** A second of stereo noise from memory, looped: the input costs a copy, nothing more. */
class LoopedNoise : public juce::AudioSource
{
public:
    LoopedNoise()
    {
        std::uint32_t state = 22695477u;
        for (auto& channel : samples)
        {
            channel.resize (length);
            for (auto& value : channel)
            {
                state = state * 1664525u + 1013904223u;
                value = static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
            }
        }
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int done = 0; done < info.numSamples;)
        {
            const int n = std::min (info.numSamples - done, length - position);
            for (int c = 0; c < 2; ++c)
                info.buffer->copyFrom (c, info.startSample + done, samples[static_cast<std::size_t> (c)].data() + position, n);
            done += n;
            position = (position + n) % length;
        }
    }

private:
    static constexpr int length = 44100;
    std::vector<float> samples[2];
    int position = 0;
};

// Arguments: the speed in hundredths, and 1 for prepared rows or 0 for the tap by tap look-up.
void scratchWideFilter (benchmark::State& state)
{
    LoopedNoise input;
    vorx::ScratchMethod method;
    method.setSource (&input, true);
    method.setPreparedWideRows (state.range (1) != 0);
    method.setSpeed (static_cast<float> (state.range (0)) / 100.0f, 0.0f);
    std::vector<float> out (2 * blockSize);
    for (auto _ : state)
    {
        method.render (out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (scratchWideFilter)->ArgsProduct ({ { 105, 133, 200, 400, 800 }, { 0, 1 } })->ArgNames ({ "speedPercent", "rows" });
} // namespace
