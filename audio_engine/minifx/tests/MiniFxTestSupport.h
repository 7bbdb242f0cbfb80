#pragma once

#include "audio_engine/minifx/MiniFx.h"
#include "audio_engine/tests/SampleBeatClock.h"

#include <array>
#include <functional>

namespace vorx::minifx_test
{
/** A stereo test effect with one tweak (named as given) and a tail (which the mini-effect
    takes as its pre-roll); the test effects below add only what they do to a block. */
class StereoTestEffect : public fx::Fx
{
public:
    StereoTestEffect (const juce::String& name, const char* tweakName, int tail) : fx::Fx (name, nullptr), tailMs (tail), descriptor { tweakName, 1, 0, 3, 0.5, 1 } {}

    int getNumParameters() const override { return 1; }
    const fx::TweakDescriptor& getParameterDescriptor (int) const override { return descriptor; }
    const fx::Tweak& getParameterTweak (int) override { return tweak; }
    void setParameterTweak (int, const fx::Tweak& value) override { tweak.assign (value); }
    void describeUnit (audio::UnitPins& pins) override
    {
        pins.addInputPair ("Left", "Right");
        pins.addOutputPair ("Left", "Right");
        pins.tailMs = tailMs;
    }
    void prepareUnit (const audio::UnitSpec&) override {}
    void releaseUnit() override {}

    const int tailMs;

private:
    const fx::TweakDescriptor descriptor;
    fx::MultiTweak<1> tweak;
};

/** An inner effect that scales its input by a fixed gain and reports a tail; it counts the
    samples it processed and keeps the first sample of each of its first blocks, without
    allocating. */
class ScalingTestEffect final : public StereoTestEffect
{
public:
    ScalingTestEffect (float gainToApply, int tail) : StereoTestEffect ("Scaler", "Gain", tail), gain (gainToApply) {}

    void processUnit (audio::BlockHolder& holder) override
    {
        auto& block = *holder.buffer;
        if (calls < firstSamples.size())
            firstSamples[calls] = block.getSample (0, 0);
        ++calls;
        processed += block.getNumSamples();
        block.applyGain (gain);
    }

    const float gain;
    std::int64_t processed = 0;
    std::size_t calls = 0;
    std::array<float, 64> firstSamples {};
};

/** A factory of three presets over scaling effects: "Plain" (kind 0, gain 0.5, no pre-roll),
    "Warm" (kind 1, gain 0.25, 100 ms pre-roll, two values) and "Neutral" (kind 2, gain
    0.75, 100 ms pre-roll, neutral at rest, one value). */
class ScalingTestFactory final : public MiniFxFactory
{
public:
    ScalingTestFactory()
    {
        const char* const names[] { "Plain", "Warm", "Neutral" };
        const std::uint8_t neutral[] { 0, 0, 1 };
        const std::uint8_t values[] { 1, 2, 1 };
        for (int k = 0; k < 3; ++k)
        {
            auto& entry = entries[static_cast<std::size_t> (k)];
            entry.name = names[k];
            entry.slotFlagA = neutral[k];
            entry.listed = 1;
            entry.slotValue = values[k];
            for (auto& list : lists)
                list.addGroup (k, &entry, 1);
        }
    }

    fx::MultiMacroFx<2>* createEffect (std::int32_t kind) override
    {
        const float gains[] { 0.5f, 0.25f, 0.75f };
        if (kind < 0 || kind > 2)
            return nullptr;
        lastInner = new ScalingTestEffect (gains[kind], kind == 0 ? 0 : 100);
        return new fx::MultiMacroFx<2> (core::Ref<fx::Fx> (lastInner));
    }
    bool loadPreset (fx::MultiMacroFx<2>&, const void*, std::size_t) override { return true; }
    fx::PresetList* getPresetList (int variant) override { return variant == 0 || variant == 1 ? &lists[(std::size_t) variant] : nullptr; }

    std::array<fx::PresetEntry, 3> entries;
    std::array<fx::PresetList, 2> lists;
    ScalingTestEffect* lastInner = nullptr;
};

/** A mini-effect over a factory, its clock and an offline block loop: each block the
    session's order is kept (clock sync, process, then the clock moves on). */
struct MiniFxRig
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    explicit MiniFxRig (MiniFxFactory& factoryToUse, int firstPosition = 0)
        : clock (rate, 120.0), mini (new MiniFx (&factoryToUse, 1)), block (2, blockSize)
    {
        mini->setBeatClock (&clock);
        mini->setFactory (&factoryToUse, 1);
        if (firstPosition != 0)
            mini->selectEffect (firstPosition);
        mini->prepare ({ rate, blockSize });
    }

    ~MiniFxRig() { mini->release(); }

    /** Renders one block of the signal (a function of the absolute sample index). */
    void render (const std::function<float (std::int64_t)>& signal = {})
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                block.setSample (c, s, signal ? signal (position + s) : 1.0f);
        renderBlock();
    }

    /** Renders the block as it is, allocating nothing. */
    void renderBlock()
    {
        mini->syncToClock();
        audio::BlockHolder holder { &block };
        mini->process (holder);
        clock.advance (blockSize);
        position += blockSize;
    }

    fixtures::SampleBeatClock clock;
    core::Ref<MiniFx> mini;
    juce::AudioBuffer<float> block;
    std::int64_t position = 0;
};
} // namespace vorx::minifx_test
