#pragma once

#include "effects/fx/Fx.h"
#include "effects/fx/MacroFx.h"
#include "effects/fx/MicroModulator.h"
#include "effects/fx/TimeTweaks.h"
#include "effects/fx/UnitFx.h"
#include "effects/units/tests/UnitSignals.h"

#include <array>
#include <vector>

/** Test doubles and helpers for the effect tests: a probe effect whose unit records the
    power state of each block, and offline rendering of stereo signals through an effect. */
namespace fxTestSupport
{
/** Three parameters "Alpha", "Time" (a time of 10..1000 ms) and "Gamma"; remembers the
    last time pushed to its unit. */
class ProbeParametersWrapper : public fx::ParametersWrapper
{
public:
    bool hasTimeParameters() const override { return true; }
    bool needsPolling() const override { return false; }
    int getNumParameters() const override { return 3; }

    void getParameterList (std::vector<fx::ParameterEntry>& list) const override
    {
        list = { { "Alpha", 0, 0.25 }, { "Time", 1, 0.5 }, { "Gamma", 0, 0.75 } };
    }

    bool getTimeRange (int index, double& minMs, double& maxMs) const override
    {
        if (index != 1)
            return false;
        minMs = 10.0;
        maxMs = 1000.0;
        return true;
    }

    void setTimeParameter (int index, double value, bool isFreeValue) override
    {
        lastIndex = index;
        lastValue = value;
        lastWasFree = isFreeValue;
        ++pushes;
    }

    int lastIndex = -1;
    double lastValue = 0.0;
    bool lastWasFree = false;
    int pushes = 0;
};

/** An effect over nothing: processUnit records the power state it sees per block and
    multiplies the block by `gain` (so tests can tell where it ran). */
class ProbeFx : public fx::Fx
{
public:
    explicit ProbeFx (bool withWrapper = true)
        : fx::Fx ("Probe", withWrapper ? std::make_unique<ProbeParametersWrapper>() : nullptr)
    {
        for (int i = 0; i < 3; ++i)
        {
            descriptors[(std::size_t) i].name = juce::StringArray { "Alpha", "Time", "Gamma" }[i];
            descriptors[(std::size_t) i].timeRelated = i == 1 ? 1 : 0;
        }
    }

    ProbeParametersWrapper& probeWrapper() { return static_cast<ProbeParametersWrapper&> (*getParametersWrapper()); }

    int getNumParameters() const override { return 3; }
    const fx::TweakDescriptor& getParameterDescriptor (int i) const override { return descriptors[(std::size_t) i]; }
    const fx::Tweak& getParameterTweak (int i) override { return values[(std::size_t) i]; }
    void setParameterTweak (int i, const fx::Tweak& value) override { values[(std::size_t) i].assign (value); }

    void describeUnit (audio::UnitPins& pins) override { pins.addInputPair ("In0", "In1"); pins.addOutputPair ("Out0", "Out1"); pins.tailMs = tail; }
    void prepareUnit (const audio::UnitSpec&) override { ++prepares; }
    void releaseUnit() override { ++releases; }

    void processUnit (audio::BlockHolder& holder) override
    {
        if (blocks < (int) seen.size())
            seen[(std::size_t) blocks] = getPowerState();
        ++blocks;
        holder.buffer->applyGain (gain);
    }

    void onPowerRequest (int mode) override { lastRequest = mode; }

    std::array<fx::TweakDescriptor, 3> descriptors;
    std::array<fx::MultiTweak<1>, 3> values;
    std::array<int, 64> seen {};
    int blocks = 0;
    int prepares = 0;
    int releases = 0;
    int lastRequest = -1;
    float gain = 1.0f;
    std::int32_t tail = 10;
};

/** A unit that halves what it gets and counts the samples and channels it saw. */
class CountingUnit : public audio::BusUnit
{
public:
    CountingUnit() : audio::BusUnit (2) {}
    void prepare (const audio::UnitSpec&) override {}
    void release() override {}
    void process (audio::BlockHolder& holder) override
    {
        samplesSeen += holder.buffer->getNumSamples();
        channelsSeen = holder.buffer->getNumChannels();
        firstSampleSeen = holder.buffer->getSample (0, 0);
        holder.buffer->applyGain (0.5f);
    }

    std::int64_t samplesSeen = 0;
    int channelsSeen = 0;
    float firstSampleSeen = 0.0f;
};

/** The smallest complete unit effect over a CountingUnit: one switch and one value. */
class CountingUnitFx : public fx::UnitFx
{
public:
    explicit CountingUnitFx (std::unique_ptr<CountingUnit> unit) : fx::UnitFx ("Counting", std::move (unit), nullptr) { resizeTweaks (2); }

    int getNumParameters() const override { return 2; }
    const fx::TweakDescriptor& getParameterDescriptor (int i) const override
    {
        static const fx::TweakDescriptor table[] { { "On", 0, 0, 3, 0.0, 1 }, { "Level", 1, 0, 3, 0.5, 1 } };
        return table[i];
    }
    const fx::Tweak& getParameterTweak (int i) override { return tweakAt (i); }
    void setParameterTweak (int i, const fx::Tweak& value) override { tweakAt (i).assign (value); }
};

/** A macro effect that plays its inner effect through the leveller, as the two-axis macro
    does, with modulators over the inner effect and the leveller. */
class TestMacroFx : public fx::MacroFx
{
public:
    explicit TestMacroFx (core::Ref<fx::Fx> inner)
        : fx::MacroFx (inner),
          effectModulator (new fx::MultiMicroModulator<2> (inner)),
          levelModulator (new fx::MultiMicroModulator<2> (core::Ref<fx::Tweakable> (&getLeveller())))
    {
        getMacros().addAllTweaks (getInnerFx(), true);
    }

    fx::MicroModulator& getEffectModulator() override { return *effectModulator; }
    fx::MicroModulator& getLevelModulator() override { return *levelModulator; }
    void describeUnit (audio::UnitPins& pins) override { getLeveller().describePins (pins); }
    void prepareUnit (const audio::UnitSpec& s) override { getLeveller().prepare (s); }
    void processUnit (audio::BlockHolder& holder) override { getLeveller().process (holder); }
    void releaseUnit() override { getLeveller().release(); }
    void onPowerRequest (int mode) override { getLeveller().requestPower (mode); }

private:
    core::Ref<fx::MultiMicroModulator<2>> effectModulator;
    core::Ref<fx::MultiMicroModulator<2>> levelModulator;
};

/** Processes one silent stereo block of n samples. */
inline void processSilentBlock (audio::Unit& unit, int n = 64)
{
    juce::AudioBuffer<float> block (2, n);
    block.clear();
    audio::BlockHolder holder { &block };
    unit.process (holder);
}

inline fx::MultiTweak<1> tweakOf (double x)
{
    return fx::MultiTweak<1> (x);
}

/** Prepares the shared scratch for the test and releases it afterwards. */
struct ScopedFxScratch
{
    explicit ScopedFxScratch (int maxBlock) { fx::Fx::prepareScratch (unitSignals::unitSpec (44100.0, maxBlock)); }
    ~ScopedFxScratch() { fx::Fx::releaseScratch(); }
};
} // namespace fxTestSupport
