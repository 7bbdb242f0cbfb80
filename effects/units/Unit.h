#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace juce
{
template <typename Type>
class AudioBuffer;
}

namespace audio
{
/** What a unit is told once before it renders: the sample rate and the largest block a
    later process call will carry. Working memory is sized from maxBlockSize. */
struct UnitSpec
{
    double sampleRate = 0.0;
    std::int32_t maxBlockSize = 0;
};

/** What a unit's process call receives: the float buffer to transform in place.

    Units take rows through the buffer's write access, which lowers JUCE's is-clear flag;
    a unit that skips work on silent input reads hasBeenCleared() before that. */
struct BlockHolder
{
    juce::AudioBuffer<float>* buffer = nullptr;
};

/** One connection point of a unit; pairedWithNext marks the left half of a stereo pair. */
struct UnitPin
{
    juce::String name;
    bool pairedWithNext = false;
};

/** A unit's description of its inputs, outputs and tail, filled by describePins.

    At most maxPins per side; callers never add more (further pins are dropped). */
struct UnitPins
{
    static constexpr int maxPins = 32;

    void addInput (const juce::String& name);
    void addOutput (const juce::String& name);
    void addInputPair (const juce::String& first, const juce::String& second);
    void addOutputPair (const juce::String& first, const juce::String& second);

    std::int32_t numInputs = 0;
    std::int32_t numOutputs = 0;
    UnitPin inputs[maxPins];
    UnitPin outputs[maxPins];
    /** How long a caller keeps calling process after the input stopped, in ms. */
    std::int32_t tailMs = 10;
};

/** A piece of signal processing driven by an effect or a processor.

    Lifecycle: prepare (sample rate, largest block; may allocate) → process any number of
    times with at most maxBlockSize samples, in place → release (frees working memory) →
    prepare again or destruction. prepare, process and release run on the audio thread (or
    under the owning processor's audio lock); process never allocates, locks or does I/O.
    Parameter setters of concrete units run on the effect side without locks: they store
    plain values and raise flags that the next block reads, so a change may land a block
    late. A unit belongs to the effect or processor holding it and owns what it allocates. */
class Unit
{
public:
    virtual ~Unit() = default;
    virtual void describePins (UnitPins& pins) = 0;
    virtual void prepare (const UnitSpec& unitSpec) = 0;
    virtual void process (BlockHolder& holder) = 0;
    virtual void release() = 0;
};

/** A unit with a fixed number of channels, one input and one output pin per channel
    ("Input0", "Output0", ...). Every concrete unit derives from it; the system builds
    them with 2 channels. */
class BusUnit : public Unit
{
public:
    explicit BusUnit (std::int32_t channelCount) noexcept : numChannels (channelCount) {}

    void describePins (UnitPins& pins) override;

    std::int32_t getNumChannels() const noexcept { return numChannels; }

protected:
    const std::int32_t numChannels;
};
} // namespace audio
