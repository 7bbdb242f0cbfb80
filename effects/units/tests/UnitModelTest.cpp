/*
 * Exercises the parts that audio units are built from: pin descriptions, gain smoothing, channel
 * storage, views, ring and record buffers, buffer processors, LFOs, a mel scale and the unit that
 * hosts a DSP plug-in. Inputs are mostly constants, ramps or seeded noise, so that an expected
 * sample follows directly from its index. Unit tests send a block through runUnit, which processes
 * it in place, and so keep a copy where they need the input afterwards. The plug-in tests reach
 * gain_plugin through its descriptor, whose template supplies the functions that create, run and
 * destroy an instance. Allocation tests set up their buffers before the counter starts.
 */
#include "effects/dsp/Dsp.h"
#include "effects/units/BufferProcessors.h"
#include "effects/units/ChannelsBuffer.h"
#include "effects/units/DspUnit.h"
#include "effects/units/GainUnit.h"
#include "effects/units/Lfo.h"
#include "effects/units/MelRange.h"
#include "effects/units/ProcessBuffer.h"
#include "effects/units/RecordBuffer.h"
#include "effects/units/RingBuffer.h"
#include "effects/units/Unit.h"
#include "testing/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace unit_model_test
{
// The generator is seeded on each call and filled channel by channel, so the same arguments give
// the same block again, while the channels differ from one another.
juce::AudioBuffer<float> noiseBlock (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> block (channels, samples);
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            block.setSample (c, i, level (generator));
    return block;
}

// With a value of 1 the processed block shows directly the gain that was applied to each sample.
juce::AudioBuffer<float> constantBlock (int channels, int samples, float value)
{
    juce::AudioBuffer<float> block (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), value, samples);
    return block;
}

// Compares bit patterns, which is stricter than ==: 0.0 and -0.0 count as different, and identical
// NaNs as equal. The shapes are compared first so that memcmp cannot read past a shorter row.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
}

// The holder only points at the block, so the result appears in the caller's buffer.
void runUnit (audio::Unit& unit, juce::AudioBuffer<float>& block)
{
    audio::BlockHolder holder { &block };
    unit.process (holder);
}

// A two-parameter plug-in that multiplies the left channel by value 0 and the right
// channel by value 1, so interleaving mistakes show.
namespace gain_plugin
{
    // Each side has its own default, and both are powers of two, so products with them are exact
    // for ordinary samples and can be compared without a tolerance.
    const mofx::DspParameterInfo parameters[] = {
        { 1, 0, "Left", 0.5f, 0.0f, 1.0f },
        { 1, 0, "Right", 0.25f, 0.0f, 1.0f },
    };

    // Declared ahead because instantiate copies the template, while the template's definition
    // needs the address of instantiate.
    const mofx::DspInstance* getTemplate();

    // An instance starts as a copy of the template and so carries its function pointers and
    // parameter table. The value array is allocated separately for each instance, starts at the
    // defaults and belongs to the instance until destroy.
    mofx::DspInstance* instantiate (std::uint32_t rate, std::int32_t channels, float tempo)
    {
        auto* instance = new mofx::DspInstance (*getTemplate());
        instance->sampleRate = rate;
        instance->channelCount = channels;
        instance->tempo = tempo;
        instance->values = new float[2] { parameters[0].defaultValue, parameters[1].defaultValue };
        return instance;
    }

    // The values are taken over only on the change from inactive to active, so switching on twice
    // does not overwrite later parameter changes. They must point to at least two floats. An
    // argument other than 1 switches off.
    void activate (mofx::DspInstance* instance, std::int32_t on, const float* values)
    {
        if (instance == nullptr)
            return;
        if (on == 1 && instance->active == 0)
            for (int i = 0; i < 2; ++i)
                instance->values[i] = values[i];
        instance->active = on == 1 ? 1 : 0;
    }

    // Scales in place, with frame f at positions 2f and 2f + 1, so the buffer must hold 2 * frames
    // floats. The values are loaded afresh for each frame, so a parameter set meanwhile can take
    // effect within the block. A null instance processes nothing and reports 0 frames.
    std::int32_t process (mofx::DspInstance* instance, float* interleaved, std::int32_t frames, std::int32_t)
    {
        if (instance == nullptr)
            return 0;
        for (std::int32_t f = 0; f < frames; ++f)
        {
            interleaved[2 * f] *= mofx::loadDspValue (instance->values[0]);
            interleaved[2 * f + 1] *= mofx::loadDspValue (instance->values[1]);
        }
        return frames;
    }

    // Frees the value array before the instance that points to it. Pass only what instantiate
    // returned, because the template is static and was not created with new.
    void destroy (mofx::DspInstance* instance)
    {
        if (instance == nullptr)
            return;
        delete[] instance->values;
        delete instance;
    }

    // An index outside 0 and 1 is ignored, and the value is stored without being limited to the
    // parameter's range. storeDspValue is the counterpart of the load in process.
    void setParameter (mofx::DspInstance* instance, std::int32_t index, float value)
    {
        if (instance != nullptr && index >= 0 && index < 2)
            mofx::storeDspValue (instance->values[index], value);
    }

    const mofx::DspInstance* getTemplate()
    {
        // Built once on first use and alive until the program ends, so the returned pointer stays
        // valid for each instance copied from it.
        static const mofx::DspInstance templ = [] {
            mofx::DspInstance t;
            t.parameterCount = 2;
            t.parameters = parameters;
            t.instantiate = instantiate;
            t.activate = activate;
            t.process = process;
            t.destroy = destroy;
            t.setParameter = setParameter;
            return t;
        }();
        return &templ;
    }

    const mofx::DspDescriptor descriptor { 1, "Stereo Gain", "Test", getTemplate };
} // namespace gain_plugin
} // namespace unit_model_test

using namespace unit_model_test;

// ---- pins -------------------------------------------------------------------------

TEST (UnitPins, BusUnitNamesOnePinPerChannelAndKeepsTheDefaultTail)
{
    audio::GainUnit unit (2);
    audio::UnitPins pins;
    unit.describePins (pins);
    // Asserted rather than expected, so the test stops before it reads pins that were not
    // described.
    ASSERT_EQ (pins.numInputs, 2);
    ASSERT_EQ (pins.numOutputs, 2);
    EXPECT_EQ (pins.inputs[0].name, "Input0");
    EXPECT_EQ (pins.inputs[1].name, "Input1");
    EXPECT_EQ (pins.outputs[0].name, "Output0");
    EXPECT_EQ (pins.outputs[1].name, "Output1");
    EXPECT_FALSE (pins.inputs[0].pairedWithNext);
    EXPECT_EQ (pins.tailMs, 10);
}

TEST (UnitPins, PairsMarkTheirFirstPinAndTheSidesStopAtThirtyTwo)
{
    audio::UnitPins pins;
    pins.addInputPair ("L", "R");
    pins.addOutputPair ("OutL", "OutR");
    EXPECT_TRUE (pins.inputs[0].pairedWithNext);
    EXPECT_FALSE (pins.inputs[1].pairedWithNext);
    EXPECT_TRUE (pins.outputs[0].pairedWithNext);
    EXPECT_FALSE (pins.outputs[1].pairedWithNext);

    for (int i = 0; i < 40; ++i)
        pins.addInput ("Extra" + juce::String (i));
    // Two pins exist from the pair, so of the 40 offered only Extra0 to Extra29 fit. The rest are
    // dropped without moving the earlier ones, which leaves Extra29 in the last place, index 31.
    EXPECT_EQ (pins.numInputs, audio::UnitPins::maxPins);
    EXPECT_EQ (pins.inputs[audio::UnitPins::maxPins - 1].name, "Extra29");
}

// ---- gain unit --------------------------------------------------------------------

TEST (GainUnit, UnityGainLeavesTheBlockBitIdentical)
{
    audio::GainUnit unit;
    unit.prepare ({ 44100.0, 512 });
    auto block = noiseBlock (2, 512, 1);
    const auto original = block;
    // No gain was set, so this checks the starting state, and four blocks in a row would reveal a
    // gain that drifts from 1 by rounding.
    for (int i = 0; i < 4; ++i)
        runUnit (unit, block);
    EXPECT_TRUE (sameSamples (block, original));
}

TEST (GainUnit, StepFromOneToZeroRampsAQuarterOfTheWayOverAQuarterOfTheBlock)
{
    audio::GainUnit unit;
    unit.prepare ({ 44100.0, 512 });
    unit.setGain (0.0);
    auto block = constantBlock (2, 512, 1.0f);
    runUnit (unit, block);

    for (int c = 0; c < 2; ++c)
    {
        // A block moves the gain a quarter of the way to its target, here from 1 to 0.75, and does
        // so within its first quarter, 128 of 512 samples. Sample 0 still has gain 1, sample 64
        // has 0.875, and from 128 on the gain holds.
        for (int i = 0; i < 128; ++i)
            ASSERT_FLOAT_EQ (block.getSample (c, i), static_cast<float> (1.0 - 0.25 * i / 128.0)) << "sample " << i;
        for (int i = 128; i < 512; ++i)
            ASSERT_EQ (block.getSample (c, i), 0.75f) << "sample " << i;
    }
    EXPECT_DOUBLE_EQ (unit.getCurrentGain(), 0.75);
}

TEST (GainUnit, EachBlockMovesAQuarterOfTheRemainingDistanceWhateverTheBlockSize)
{
    for (const int size : { 1, 32, 441, 512, 4096 })
    {
        audio::GainUnit unit;
        unit.prepare ({ 48000.0, size });
        unit.setGain (0.2);
        auto block = constantBlock (2, size, 1.0f);
        runUnit (unit, block);
        // From 1 towards 0.2 the distance is 0.8, so the first block ends at 0.8. The second
        // covers a quarter of the remaining 0.6 and ends at 0.65. Even a block of one sample,
        // whose quarter is no whole sample, must take the full step.
        EXPECT_DOUBLE_EQ (unit.getCurrentGain(), 0.8) << "block size " << size;
        runUnit (unit, block);
        EXPECT_DOUBLE_EQ (unit.getCurrentGain(), 0.8 - 0.6 * 0.25) << "block size " << size;
    }
}

TEST (GainUnit, BypassGlidesBackToUnityAndThenLeavesBlocksUntouched)
{
    audio::GainUnit unit;
    unit.prepare ({ 44100.0, 256 });
    unit.setGain (0.5);
    auto block = constantBlock (2, 256, 1.0f);
    // Quarter steps alone would only approach 0.5, so the exact comparison relies on the unit
    // landing on its target. The limit of 300 keeps the loop from running forever if it does not.
    for (int i = 0; i < 300 && unit.getCurrentGain() != 0.5; ++i)
        runUnit (unit, block);
    ASSERT_EQ (unit.getCurrentGain(), 0.5);

    unit.setBypassed (true);
    // Each entry adds a quarter of what is left to 1: 0.5 + 0.125 = 0.625, then 0.625 + 0.09375 =
    // 0.71875. All four are exact in binary.
    const double expected[] = { 0.625, 0.71875, 0.7890625, 0.841796875 };
    for (const double next : expected)
    {
        // Refilled for each pass because the previous one scaled the block in place.
        block = constantBlock (2, 256, 1.0f);
        runUnit (unit, block);
        EXPECT_DOUBLE_EQ (unit.getCurrentGain(), next);
        // Sample 255 lies beyond the ramp, which ends at 64, so it carries the block's final gain.
        EXPECT_EQ (block.getSample (1, 255), static_cast<float> (next));
    }

    for (int i = 0; i < 300 && unit.getCurrentGain() != 1.0; ++i)
        runUnit (unit, block);
    ASSERT_EQ (unit.getCurrentGain(), 1.0);
    auto noise = noiseBlock (2, 256, 7);
    const auto original = noise;
    runUnit (unit, noise);
    EXPECT_TRUE (sameSamples (noise, original));
    EXPECT_EQ (unit.getGain(), 0.5) << "bypass keeps the user's gain";
}

TEST (GainUnit, GlideToSilenceEndsAtExactlyZero)
{
    audio::GainUnit unit;
    unit.prepare ({ 44100.0, 64 });
    unit.setGain (0.0);
    auto block = constantBlock (2, 64, 1.0f);
    for (int i = 0; i < 200; ++i)
        runUnit (unit, block);
    // Multiplying by 0.75 per block would still leave about 1e-25 after 200 blocks, so exact zero
    // shows that the glide is ended on purpose.
    EXPECT_EQ (unit.getCurrentGain(), 0.0);
    block = noiseBlock (2, 64, 3);
    runUnit (unit, block);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}

TEST (GainUnit, ProcessDoesNotAllocate)
{
    audio::GainUnit unit;
    unit.prepare ({ 44100.0, 512 });
    auto block = noiseBlock (2, 512, 5);
    runUnit (unit, block);
    quelbrane_testing::AllocationCounter counter;
    // The counter is already running here, so the setters are covered as well as blocks that ramp
    // towards a new gain and into bypass.
    unit.setGain (0.3);
    for (int i = 0; i < 8; ++i)
        runUnit (unit, block);
    unit.setBypassed (true);
    runUnit (unit, block);
    EXPECT_EQ (counter.count(), 0);
}

// ---- channel buffers --------------------------------------------------------------

TEST (ChannelsBuffer, RowsArePaddedToEightFloatsAndAlignedTo32Bytes)
{
    struct Case { int samples; int stride; };
    // The stride is the length rounded up to a multiple of 8 floats: 9 becomes 16, 100 becomes 104
    // and 3087 becomes 3088, while 8 and 512 stay. Eight floats are 32 bytes, which keeps each
    // later row aligned once the first one is.
    for (const auto& c : { Case { 100, 104 }, Case { 1, 8 }, Case { 8, 8 }, Case { 9, 16 }, Case { 512, 512 }, Case { 3087, 3088 } })
    {
        audio::ChannelsBuffer buffer;
        ASSERT_TRUE (buffer.allocate (3, c.samples));
        EXPECT_EQ (buffer.getStride(), c.stride) << c.samples;
        EXPECT_EQ (buffer.getNumChannels(), 3);
        EXPECT_EQ (buffer.getNumSamples(), c.samples);
        for (int ch = 0; ch < 3; ++ch)
        {
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buffer.getChannel (ch)) % 32, 0u);
            // The rows sit one stride apart in a single stretch of storage, so a row can be
            // reached from the first by pointer arithmetic.
            EXPECT_EQ (buffer.getChannel (ch) - buffer.getChannel (0), static_cast<std::ptrdiff_t> (ch) * c.stride);
        }
    }
}

TEST (ChannelsBuffer, ZeroSamplesTakeNoStorageAndImpossibleSizesLeaveItEmpty)
{
    audio::ChannelsBuffer buffer;
    // A length of zero counts as success: the channel count is kept but the channel pointers are
    // null, so callers must look at the sample count before using them.
    ASSERT_TRUE (buffer.allocate (2, 0));
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), 0);
    EXPECT_EQ (buffer.getChannel (0), nullptr);
    EXPECT_EQ (buffer.getChannel (1), nullptr);

    // Gives the buffer real storage first, so that the failing request below has something to
    // drop. A failed allocate leaves the buffer empty and does not keep the old contents.
    ASSERT_TRUE (buffer.allocate (2, 16));
    EXPECT_FALSE (buffer.allocate (1000, 10'000'000));
    EXPECT_EQ (buffer.getNumChannels(), 0);
    EXPECT_EQ (buffer.getNumSamples(), 0);
    EXPECT_EQ (buffer.getChannels(), nullptr);
    // Rounding this length up to a multiple of 8 gives 2147483648, one more than a 32-bit int can
    // hold, so the size has to be checked before or during the rounding.
    EXPECT_FALSE (buffer.allocate (2, std::numeric_limits<std::int32_t>::max()));
    EXPECT_FALSE (buffer.allocate (-1, 16));

    // A buffer that refused several requests must still be usable for a reasonable one.
    ASSERT_TRUE (buffer.allocate (2, 16));
    buffer.free();
    EXPECT_EQ (buffer.getNumChannels(), 0);
    EXPECT_EQ (buffer.getStride(), 0);
}

// ---- views ------------------------------------------------------------------------

TEST (ProcessBuffer, RefersToAJuceBlockFromAnOffsetAndAdvancesOnlyWithinIt)
{
    auto block = noiseBlock (2, 100, 11);
    audio::ProcessBuffer view;
    view.referToRange (block, 40);
    EXPECT_EQ (view.getNumChannels(), 2);
    EXPECT_EQ (view.getNumSamples(), 60);
    EXPECT_EQ (view.getChannel (1), block.getWritePointer (1) + 40);
    // getSample returns an address and not a value: sample 5 of a view that starts at 40 is sample
    // 45 of the block.
    EXPECT_EQ (view.getSample (0, 5), block.getWritePointer (0) + 45);

    // Asking for one sample more than the 60 left is refused as a whole. The view neither moves to
    // the end nor shortens.
    EXPECT_FALSE (view.advance (61));
    EXPECT_EQ (view.getNumSamples(), 60);
    EXPECT_EQ (view.getChannel (0), block.getWritePointer (0) + 40);

    // Advancing by exactly what is left is allowed. The pointers then stand one past the last
    // sample and must not be read.
    EXPECT_TRUE (view.advance (60));
    EXPECT_EQ (view.getNumSamples(), 0);
    EXPECT_EQ (view.getChannel (0), block.getWritePointer (0) + 100);

    view.referToRange (block, 500);
    EXPECT_EQ (view.getNumSamples(), 0) << "an offset past the end views nothing";

    view.clear();
    EXPECT_EQ (view.getNumChannels(), 0);
    EXPECT_EQ (view.getNumSamples(), 0);
}

TEST (ProcessBuffer, RefersToRowsAndSetsChannelsToNull)
{
    float left[8] {}, right[8] {};
    float* rows[] = { left, right };
    audio::ProcessBuffer view;
    view.referTo (rows, 2, 8);
    EXPECT_EQ (view.getChannel (0), left);
    EXPECT_EQ (view.getChannel (1), right);
    EXPECT_TRUE (view.advance (3));
    EXPECT_EQ (view.getChannel (1), right + 3);

    // Setting the channel count also forgets the rows the view pointed to, so the first two
    // channels become null too and the view needs a new referTo before use.
    view.setNumChannels (4);
    EXPECT_EQ (view.getNumChannels(), 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (view.getChannel (c), nullptr);
}

TEST (ProcessBuffer, ViewsPointingElsewhereDoNotAllocate)
{
    auto block = noiseBlock (2, 64, 2);
    audio::ProcessBuffer view;
    quelbrane_testing::AllocationCounter counter;
    // Setting the channel count, referring to a block, advancing and referring to rows are all
    // done while counting. The test uses two channels, so it says nothing about larger counts.
    view.setNumChannels (2);
    view.referToRange (block, 0);
    view.advance (10);
    float* rows[] = { block.getWritePointer (0), block.getWritePointer (1) };
    view.referTo (rows, 2, 64);
    EXPECT_EQ (counter.count(), 0);
}

// ---- ring buffer ------------------------------------------------------------------

namespace unit_model_test
{
/** Writes ascending values first, first + 1, ... into both rows of the ring. */
void writeRamp (audio::RingBuffer& ring, float first, int n)
{
    std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        left[static_cast<size_t> (i)] = first + static_cast<float> (i);
        // The right row holds the negated ramp, so swapped or misaligned rows are caught by the
        // check in readLeft.
        right[static_cast<size_t> (i)] = -(first + static_cast<float> (i));
    }
    const float* rows[] = { left.data(), right.data() };
    ring.write (rows, n);
}

// Reads both rows, checks that the right one mirrors the left, and returns only the left for
// comparison. With consume false the reader stays where it is and a second call gives the same
// samples.
std::vector<float> readLeft (audio::RingBuffer& ring, int n, bool consume, bool reversed = false)
{
    std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
    float* rows[] = { left.data(), right.data() };
    if (reversed)
        ring.readReversed (rows, n, consume);
    else
        ring.read (rows, n, consume);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (right[static_cast<size_t> (i)], -left[static_cast<size_t> (i)]);
    return left;
}
} // namespace unit_model_test

TEST (RingBuffer, ReadsForwardsAcrossTheWrap)
{
    audio::RingBuffer ring;
    ASSERT_TRUE (ring.allocate (2, 8));
    writeRamp (ring, 1.0f, 6);
    EXPECT_EQ (readLeft (ring, 4, true), (std::vector<float> { 1, 2, 3, 4 }));
    EXPECT_EQ (ring.available(), 2);
    // The write position is at 6 of 8, so five more samples wrap round to 3. Two unread samples
    // plus five new ones make seven available.
    writeRamp (ring, 7.0f, 5);
    EXPECT_EQ (ring.available(), 7);
    EXPECT_EQ (ring.getWritePosition(), 3);
    // Read without consuming, so the next read starts again at 5 and crosses the wrap.
    EXPECT_EQ (readLeft (ring, 3, false), (std::vector<float> { 5, 6, 7 }));
    EXPECT_EQ (readLeft (ring, 7, true), (std::vector<float> { 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (ring.available(), 0);
}

TEST (RingBuffer, OverflowDropsTheOldestSamples)
{
    struct Case { int first; int second; std::vector<float> kept; };
    // The cases are an ordinary overflow, a full ring that loses exactly one sample, and a single
    // write longer than the ring. In the last, 23 samples are written in total and the newest
    // eight, 16 to 23, remain.
    const Case cases[] = {
        { 5, 5, { 3, 4, 5, 6, 7, 8, 9, 10 } },
        { 8, 1, { 2, 3, 4, 5, 6, 7, 8, 9 } },
        { 3, 20, { 16, 17, 18, 19, 20, 21, 22, 23 } },
    };
    for (const auto& c : cases)
    {
        audio::RingBuffer ring;
        ASSERT_TRUE (ring.allocate (2, 8));
        writeRamp (ring, 1.0f, c.first);
        writeRamp (ring, static_cast<float> (c.first + 1), c.second);
        EXPECT_EQ (ring.available(), 8);
        // In a full ring the read and write positions coincide, just as they do in an empty one,
        // so the number available cannot be worked out from the positions alone.
        EXPECT_EQ (ring.getReadPosition(), ring.getWritePosition());
        EXPECT_EQ (readLeft (ring, 8, true), c.kept) << c.first << " + " << c.second;
    }
}

TEST (RingBuffer, ReverseReaderTakesTheNewestSamplesAndWalksBack)
{
    audio::RingBuffer ring;
    ASSERT_TRUE (ring.allocate (2, 8));
    writeRamp (ring, 1.0f, 6);
    ring.setReverse (true);
    EXPECT_EQ (ring.available(), 6);
    // readReversed takes the newest samples but delivers them oldest first, so 4, 5, 6 and not 6,
    // 5, 4.
    EXPECT_EQ (readLeft (ring, 3, false, true), (std::vector<float> { 4, 5, 6 }));
    writeRamp (ring, 7.0f, 4);
    EXPECT_EQ (ring.getReversePosition(), ring.getWritePosition()) << "an untouched reverse reader follows the writer";
    // The ring now holds 3 to 10. Consuming the newest three moves the reverse reader back to
    // before 8 and leaves five samples.
    EXPECT_EQ (readLeft (ring, 3, true, true), (std::vector<float> { 8, 9, 10 }));
    EXPECT_EQ (ring.available(), 5);

    audio::ChannelsBuffer target;
    ASSERT_TRUE (target.allocate (2, 4));
    ring.readInto (target, 4, true);
    // Unlike readReversed, readInto on a reversed ring delivers the samples newest first. It goes
    // on from where the reverse reader stopped, giving 7, 6, 5, 4 and leaving only the 3.
    EXPECT_EQ (std::vector<float> (target.getChannel (0), target.getChannel (0) + 4), (std::vector<float> { 7, 6, 5, 4 }));
    EXPECT_EQ (target.getChannel (1)[0], -7.0f);
    EXPECT_EQ (ring.available(), 1);
}

TEST (RingBuffer, ReadIntoForwardsConsumesInOrder)
{
    audio::RingBuffer ring;
    ASSERT_TRUE (ring.allocate (2, 16));
    writeRamp (ring, 1.0f, 10);
    audio::ChannelsBuffer target;
    ASSERT_TRUE (target.allocate (2, 4));
    ring.readInto (target, 6, true);
    EXPECT_EQ (std::vector<float> (target.getChannel (0), target.getChannel (0) + 4), (std::vector<float> { 1, 2, 3, 4 }));
    // Six samples were asked for but the target holds four, so four are consumed and 10 - 4 = 6
    // stay. Consuming the requested number would have lost two.
    EXPECT_EQ (ring.available(), 6) << "reads are held to the target's length";
}

TEST (RingBuffer, WriteAndReadDoNotAllocate)
{
    audio::RingBuffer ring;
    ASSERT_TRUE (ring.allocate (2, 64));
    quelbrane_testing::AllocationCounter counter;
    float left[48] {}, right[48] {};
    const float* in[] = { left, right };
    float* out[] = { left, right };
    for (int i = 0; i < 5; ++i)
    {
        // 48 samples a pass exceed what a ring of 64 can take beside the 32 left unread, so from
        // the second pass on the writes both wrap and overflow.
        ring.write (in, 48);
        ring.read (out, 16, true);
        ring.readReversed (out, 16, false);
    }
    EXPECT_EQ (counter.count(), 0);
}

// ---- record buffer ----------------------------------------------------------------

TEST (RecordBuffer, AppendsUpToItsCapacityAndHandsOutPointers)
{
    audio::RecordBuffer record;
    ASSERT_TRUE (record.allocate (2, 10));
    float left[8] = { 0, 1, 2, 3, 4, 5, 6, 7 }, right[8] = { 0, -1, -2, -3, -4, -5, -6, -7 };
    const float* rows[] = { left, right };
    record.append (rows, 8);
    // Only two of these eight fit, so the stored left row is 0 to 7 followed by 0 and 1.
    record.append (rows, 8);
    EXPECT_EQ (record.getAppendPosition(), 10);
    EXPECT_EQ (record.getAvailable(), 10) << "only what was stored becomes readable";

    float* pointers[2] {};
    // The pointers lead into the record's own storage at the read position as it was before the
    // call, and consuming then moves that position by 4. Index 9 is therefore the second sample of
    // the second append, -1 on the right.
    record.getReadPointers (pointers, 4, true);
    EXPECT_EQ (pointers[0][3], 3.0f);
    EXPECT_EQ (pointers[1][9], -1.0f);
    EXPECT_EQ (record.getReadPosition(), 4);
    EXPECT_EQ (record.getAvailable(), 6);
    // Asks for 20 with six left, and the position stops at the append position 10.
    record.getReadPointers (pointers, 20, true);
    EXPECT_EQ (record.getReadPosition(), 10);
    EXPECT_EQ (record.getAvailable(), 0);

    // Consumed samples stay stored, so seeking back makes them readable again: 10 - 2 = 8.
    record.seek (2);
    EXPECT_EQ (record.getAvailable(), 8);
    // A count of zero without consuming just fetches the pointers for the current position.
    record.getReadPointers (pointers, 0, false);
    EXPECT_EQ (pointers[0][0], 2.0f);

    record.reset();
    EXPECT_EQ (record.getAppendPosition(), 0);
    EXPECT_EQ (record.getAvailable(), 0);
}

TEST (RecordBuffer, AppendsFromAViewAtAnOffset)
{
    auto block = noiseBlock (2, 32, 4);
    audio::ProcessBuffer view;
    view.referToRange (block, 0);
    audio::RecordBuffer record;
    ASSERT_TRUE (record.allocate (2, 64));
    // The first number is the count and the second the offset into the view, so this takes samples
    // 20 to 27.
    record.appendFrom (view, 8, 20);
    EXPECT_EQ (record.getAvailable(), 8);
    float* pointers[2] {};
    record.getReadPointers (pointers, 8, false);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (pointers[0][i], block.getSample (0, 20 + i));
        EXPECT_EQ (pointers[1][i], block.getSample (1, 20 + i));
    }
    // From offset 20 the view of 32 samples has only 12 left, so 12 of the 30 are taken and 8 + 12
    // = 20 are available.
    record.appendFrom (view, 30, 20);
    EXPECT_EQ (record.getAvailable(), 20) << "no more than the view holds";
}

// ---- buffer processors ------------------------------------------------------------

TEST (BufferProcessors, ClearZeroesAndTheDenormalPatternAlternatesFromPlusOnEachRow)
{
    audio::ChannelsBuffer buffer;
    ASSERT_TRUE (buffer.allocate (2, 10));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 10; ++i)
            buffer.getChannel (c)[i] = 3.0f;
    audio::ClearBufferProcessor clear;
    EXPECT_TRUE (clear.processBuffer (buffer));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ (buffer.getChannel (c)[i], 0.0f);

    // A count limits the pattern to the first six samples of each row. The sign depends on the
    // index within the row, so the second row starts with plus again. The pattern is laid over
    // zeros, so the test does not tell adding from overwriting.
    audio::DenormalNoiseBufferProcessor noise (6);
    EXPECT_TRUE (noise.processBuffer (buffer));
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (buffer.getChannel (c)[i], i % 2 == 0 ? 1.0e-20f : -1.0e-20f) << c << ", " << i;
        for (int i = 6; i < 10; ++i)
            EXPECT_EQ (buffer.getChannel (c)[i], 0.0f);
    }

    // Without a count the whole row is covered. Index 9 is odd and so gets the negative value.
    audio::DenormalNoiseBufferProcessor whole;
    clear.processBuffer (buffer);
    whole.processBuffer (buffer);
    EXPECT_EQ (buffer.getChannel (1)[9], -1.0e-20f);
}

TEST (BufferProcessors, CopyTakesTheTargetLengthOnFirstUse)
{
    auto source = noiseBlock (2, 16, 8);
    juce::AudioBuffer<float> target (2, 16);
    target.clear();
    audio::ProcessBuffer sourceView, targetView;
    sourceView.referToRange (source, 0);
    // The target view starts at sample 4 and so holds 12 samples against the source's 16. A copy
    // without a count must take the 12, or it would write past the end of the target.
    targetView.referToRange (target, 4);

    audio::CopyFromBufferProcessor copy (sourceView);
    EXPECT_TRUE (copy.processBuffer (targetView));
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (target.getSample (c, i), 0.0f);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (target.getSample (c, 4 + i), source.getSample (c, i));
    }

    // A separate processor with a fixed count of 3: index 2 is the last sample copied, and index 3
    // keeps the zero from the clear.
    audio::CopyFromBufferProcessor partial (sourceView, 3);
    target.clear();
    targetView.referToRange (target, 0);
    partial.processBuffer (targetView);
    EXPECT_EQ (target.getSample (0, 2), source.getSample (0, 2));
    EXPECT_EQ (target.getSample (0, 3), 0.0f);
}

// ---- LFOs -------------------------------------------------------------------------

TEST (Lfo, GeneratorsGiveTheirShapes)
{
    struct Case { double x; double sine; double square; double triangle; double saw; };
    // The generators map a phase from 0 to 1 onto values from 0 to 1, not -1 to 1. The sine values
    // fit (1 - cos(2 pi x)) / 2, which starts at 0 and peaks at half the cycle, and the square
    // switches to 1 at exactly 0.5.
    const Case cases[] = {
        { 0.0, 0.0, 0.0, 0.0, 0.0 },
        { 0.25, 0.5, 0.0, 0.5, 0.25 },
        { 0.5, 1.0, 1.0, 1.0, 0.5 },
        { 0.75, 0.5, 1.0, 0.5, 0.75 },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (mofx::SineLfoGenerator().value (c.x), c.sine, 1e-12) << c.x;
        EXPECT_EQ (mofx::SquareLfoGenerator().value (c.x), c.square) << c.x;
        EXPECT_EQ (mofx::TriangleLfoGenerator().value (c.x), c.triangle) << c.x;
        EXPECT_EQ (mofx::SawtoothLfoGenerator().value (c.x), c.saw) << c.x;
    }
}

TEST (Lfo, RateZeroAlwaysGivesTheSyncPhase)
{
    mofx::Lfo<double, mofx::SawtoothLfoGenerator> lfo;
    lfo.setRate (2.0, 0.0);
    // 130 ms at 2 Hz are 0.26 of a cycle, which becomes the phase of the new sync point.
    lfo.resync (130.0);
    // The new rate comes first, so stopping at 200 ms holds the phase of the sync point.
    lfo.setRate (0.0, 200.0);
    const double held = lfo.getSyncPhase();
    EXPECT_NEAR (held, 0.26, 1e-12);
    EXPECT_EQ (lfo.getSyncTime(), 200.0);
    // Includes times before the sync point, since at rate zero the distance from it must not
    // matter.
    for (const double t : { 0.0, 130.0, 200.0, 201.0, 5000.0, -40.0 })
        EXPECT_EQ (lfo.phase (t), held) << t;
}

TEST (Lfo, PhaseRunsFromTheSyncPointInBothDirections)
{
    mofx::Lfo<double, mofx::SawtoothLfoGenerator> lfo;
    lfo.setRate (1.0, 0.0);
    struct Case { double t; double phase; };
    // A time before the sync point counts by its distance: -250 ms gives 0.25, the same as +250
    // ms, and not the 0.75 of a phase running backwards.
    for (const auto& c : { Case { 250.0, 0.25 }, Case { 999.0, 0.999 }, Case { 1000.0, 0.0 }, Case { 2500.0, 0.5 }, Case { -250.0, 0.25 } })
        EXPECT_NEAR (lfo.phase (c.t), c.phase, 1e-9) << c.t;
    EXPECT_NEAR (lfo.value (250.0), 0.25, 1e-9);
}

TEST (Lfo, SetRateKeepsTheTimeAsTheNewSyncPointAndTakesThePhaseWithTheNewRate)
{
    mofx::Lfo<double, mofx::SawtoothLfoGenerator> lfo;
    lfo.setRate (1.0, 0.0);
    // The time since the old sync point is measured with the new rate: 0.3 s * 2 Hz = 0.6, where
    // the old rate would give 0.3. The phase therefore jumps at a rate change unless resync is
    // called first.
    lfo.setRate (2.0, 300.0);
    EXPECT_EQ (lfo.getSyncTime(), 300.0);
    EXPECT_NEAR (lfo.getSyncPhase(), 0.6, 1e-12) << "300 ms at 2 Hz";
    EXPECT_NEAR (lfo.phase (400.0), 0.8, 1e-9);

    // Resyncing moves the sync point without changing the phase there: 0.6 + 0.15 s * 2 Hz = 0.9.
    lfo.resync (450.0);
    EXPECT_EQ (lfo.getSyncTime(), 450.0);
    EXPECT_NEAR (lfo.getSyncPhase(), 0.9, 1e-9);

    // Unlike resync, reset starts the cycle again at 0. The rate stays 2 Hz, so 125 ms later the
    // phase is 0.25.
    lfo.reset (500.0);
    EXPECT_EQ (lfo.phase (500.0), 0.0);
    EXPECT_NEAR (lfo.phase (625.0), 0.25, 1e-9);
}

// ---- mel range --------------------------------------------------------------------

TEST (MelRange, EndsMapToTheLimitsAndToNormalInvertsToHz)
{
    const audio::MelRange range (20.0, 22050.0);
    EXPECT_NEAR (range.toHz (0.0), 20.0, 1e-9);
    EXPECT_NEAR (range.toHz (1.0), 22050.0, 1e-7);
    EXPECT_NEAR (range.minHz(), 20.0, 1e-9);
    EXPECT_NEAR (range.maxHz(), 22050.0, 1e-7);
    for (const double x : { 0.0, 0.1, 0.37, 0.5, 0.9, 1.0 })
        EXPECT_NEAR (range.toNormal (range.toHz (x)), x, 1e-12) << x;
    // The inverse is checked in both directions. Here the tolerance grows with the frequency,
    // because rounding errors scale with the value.
    for (const double hz : { 20.0, 440.0, 1000.0, 12345.0 })
        EXPECT_NEAR (range.toHz (range.toNormal (hz)), hz, hz * 1e-12) << hz;
    // 700 Hz makes the logarithm's argument 1 + 700 / 700 = 2, so the scale factor can be checked
    // on its own, at about 781.2 mel.
    EXPECT_NEAR (audio::MelRange::hzToMel (700.0), 1127.01048 * std::log (2.0), 1e-9);
    // Halfway in mel between 20 and 22050 Hz lies at roughly 3350 Hz, so the limit of 5517.5 rules
    // out a linear mapping with plenty of room.
    EXPECT_LT (range.toHz (0.5), 11035.0 * 0.5) << "the middle of the range is far below the middle in Hz";
}

TEST (MelRange, EndsCanMove)
{
    audio::MelRange range (50.0, 5250.0);
    range.setMinHz (100.0);
    range.setMaxHz (10000.0);
    // The lower end was set first, so this also shows that moving the upper end leaves it in
    // place.
    EXPECT_NEAR (range.toHz (0.0), 100.0, 1e-9);
    EXPECT_NEAR (range.toHz (1.0), 10000.0, 1e-8);
}

// ---- DSP plug-in unit -------------------------------------------------------------

TEST (DspUnit, RunsThePluginOnInterleavedFramesAndRestoresTheRows)
{
    // The unit takes ownership of the wrapper, so later access goes through getDsp().
    audio::DspUnit unit (std::make_unique<mofx::Dsp> (gain_plugin::descriptor, mofx::DspConfig {}));
    unit.prepare ({ 48000.0, 256 });
    EXPECT_EQ (unit.getDsp()->sampleRate(), 48000);

    auto block = noiseBlock (2, 256, 9);
    const auto original = block;
    runUnit (unit, block);
    for (int i = 0; i < 256; ++i)
    {
        // The plug-in sees left and right interleaved in one buffer. Each row coming back with its
        // own factor shows that the samples were put back in the right row and at the right index.
        ASSERT_EQ (block.getSample (0, i), original.getSample (0, i) * 0.5f);
        ASSERT_EQ (block.getSample (1, i), original.getSample (1, i) * 0.25f);
    }
}

TEST (DspUnit, KeepsTheRateWithoutOneAndTheUserValuesAcrossRates)
{
    audio::DspUnit unit (std::make_unique<mofx::Dsp> (gain_plugin::descriptor, mofx::DspConfig {}));
    // Set before the first prepare. A new plug-in instance starts at the default 0.5, so the
    // wrapper must hand this value on when the rate changes.
    unit.getDsp()->setParameter (0, 0.8f);
    unit.prepare ({ 96000.4, 128 });
    EXPECT_EQ (unit.getDsp()->sampleRate(), 96000);
    // A rate of zero or below is no usable rate, so prepare keeps the one the plug-in already runs
    // at.
    unit.prepare ({ 0.0, 128 });
    EXPECT_EQ (unit.getDsp()->sampleRate(), 96000);
    unit.prepare ({ -1.0, 128 });
    EXPECT_EQ (unit.getDsp()->sampleRate(), 96000);

    auto block = constantBlock (2, 128, 1.0f);
    runUnit (unit, block);
    // Reads the audio as well as the wrapper's stored value, since the two could differ if the
    // value never reached the instance.
    EXPECT_EQ (block.getSample (0, 100), 0.8f);
    EXPECT_EQ (unit.getDsp()->getParameter (0), 0.8f);
}

TEST (DspUnit, ReportsTheWrapperTimeAsItsTailAndTwoChannels)
{
    audio::DspUnit unit (std::make_unique<mofx::Dsp> (gain_plugin::descriptor, mofx::DspConfig {}));
    unit.getDsp()->setTimeMs (50);
    audio::UnitPins pins;
    unit.describePins (pins);
    // The time set on the wrapper takes the place of the 10 ms default that a GainUnit reports.
    EXPECT_EQ (pins.tailMs, 50);
    EXPECT_EQ (pins.numInputs, 2);
    EXPECT_EQ (pins.outputs[1].name, "Output1");
}

TEST (DspUnit, BlocksLongerThanPreparedArePiecedAndNothingAllocates)
{
    audio::DspUnit unit (std::make_unique<mofx::Dsp> (gain_plugin::descriptor, mofx::DspConfig {}));
    unit.prepare ({ 44100.0, 64 });
    auto warm = noiseBlock (2, 64, 1);
    runUnit (unit, warm);

    // 300 samples need at least five pieces of at most 64, the last of them short: 300 = 4 * 64 +
    // 44. The samples checked below, 200 and 299, lie well beyond the first piece.
    auto block = noiseBlock (2, 300, 10);
    const auto original = block;
    {
        quelbrane_testing::AllocationCounter counter;
        runUnit (unit, block);
        EXPECT_EQ (counter.count(), 0);
    }
    EXPECT_EQ (block.getSample (0, 299), original.getSample (0, 299) * 0.5f);
    EXPECT_EQ (block.getSample (1, 200), original.getSample (1, 200) * 0.25f);

    // Without its scratch buffer the unit cannot interleave, so it has to leave the block as it
    // is, neither scaled nor silenced, when processed after release.
    unit.release();
    auto untouched = noiseBlock (2, 32, 12);
    const auto copy = untouched;
    runUnit (unit, untouched);
    EXPECT_TRUE (sameSamples (untouched, copy)) << "released, the unit has no scratch and passes audio";
}
