#pragma once

#include "effects/dsp/FlangerDelay.h"
#include "effects/dsp/PendingParameters.h"
#include "effects/dsp/RandomLfoGenerator.h"
#include "effects/dsp/Smoother.h"
#include "effects/units/Lfo.h"

#include <atomic>
#include <cstdint>

namespace mofx
{
struct DspInstance;

/** The "Flanger" plug-in's processing: per channel a short delay read with cubic
    interpolation at a time swept by an LFO of five shapes, fed back into itself and added
    to the dry signal.

    Parameters (index: meaning, table range): 0 level of the wet signal 0..1, 1 unused
    wet/dry row, 2 centre delay ms 1..15, 3 sweep width ms 1..15, 4 feedback % 0..100,
    5 LFO shape 1 sine, 2 triangle, 3 sawtooth, 4 square, 5 random, 6 depth 0..1, 7 LFO period
    ms 50..10000. Setting the time lowers a sweep that would take the delay below one sample,
    and setting the sweep raises such a time; a new time glides in over as many ms as the
    block has frames, during which a wide sweep may still reach below a sample.

    Threads: setParameter, setTempo and setBeats may be called from any one thread while the
    audio thread runs process; values reach the audio side at the start of its next process
    call. activate, seedRandomLfo and the constructor must not run concurrently with process.
    The constructor allocates the two 1001 ms lines; process allocates nothing. */
class Flanger
{
public:
    static constexpr int numParameters = 8;
    enum Shape
    {
        sineShape = 1,
        triangleShape,
        sawtoothShape,
        squareShape,
        randomShape
    };

    /** Inactive, with the table defaults; channels 1 is mono, anything else stereo. */
    Flanger (double sampleRate, int numChannels, float tempo = 120.0f);

    /** on: an inactive flanger takes the eight values and becomes active (an active one is
        left as it is); off: becomes inactive, so level and feedback fade to 0. */
    void activate (bool on, const float* values) noexcept;
    bool isActive() const noexcept { return active; }

    void setParameter (int index, float value) noexcept;
    /** The value last set, activated or changed by the time/sweep rule. */
    float getParameter (int index) const noexcept;

    /** Stores the tempo and, when a beat length is set, derives the LFO period from it. */
    void setTempo (float bpm) noexcept;
    /** LFO period = beats at the tempo (with a tempo other than 0); 0 leaves the period. */
    void setBeats (float beats) noexcept;
    float getBeats() const noexcept { return beatsValue.load (std::memory_order_relaxed); }

    /** Makes the random shape's levels repeat for a given seed. */
    void seedRandomLfo (std::uint32_t seed) noexcept;

    int process (float* samples, int frames) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    /** Audio-side state, as of the last process call or activation. */
    const StereoDelay& getDelayPair() const noexcept { return pair; }
    double getLfoClockMs() const noexcept { return clockMs; }
    double getLfoRateHz() const noexcept { return sine.getRate(); }
    /** The value (0..1) of a shape's LFO at the current clock; 0 outside 1..5. */
    double lfoValue (int shape) noexcept;

private:
    /** Frames per LFO slice in steady speed: the phase is read from the LFO once per slice
        and stepped from there, so the per-frame cost is an add (a rotation for the sine). */
    static constexpr int lfoSliceLength = 32;

    void applyPending() noexcept;
    /** The selected shape's values at the next `count` frames of the clock, the rate
        staying as it is; count <= lfoSliceLength. */
    void fillLfoSlice (int shape, double* out, int count) noexcept;
    template <typename LfoType>
    void fillShapeFromPhase (LfoType& lfo, double* out, int count) noexcept;
    void renderFrame (float* frameSamples, double lfo, double depth, double halfSweep) noexcept;
    void setLfoRates (double rateHz) noexcept;
    float oneSampleMs() const noexcept { return static_cast<float> (1000.0 / sampleRate); }

    double sampleRate;
    int numChannels;
    bool active = false;
    float values[numParameters] {};
    PendingParameters<numParameters> pending;
    std::atomic<float> tempoValue;
    std::atomic<float> beatsValue { 0.0f };

    StereoDelay pair;
    Smoother delay { 0.0f };
    Smoother level { 0.0f };
    Smoother feedback { 0.0f };
    Smoother speed { 5000.0f };
    float appliedSpeed = -1.0f;

    Lfo<double, SineLfoGenerator> sine;
    Lfo<double, TriangleLfoGenerator> triangle;
    Lfo<double, SawtoothLfoGenerator> sawtooth;
    Lfo<double, SquareLfoGenerator> square;
    Lfo<double, RandomLfoGenerator> random;
    double clockMs = 0.0;
    double msPerSample;
    // The sine slice's per-frame rotation, kept for the phase step it was made for.
    double sineStep = -1.0;
    double sineStepCos = 1.0;
    double sineStepSin = 0.0;
};

/** Seeds the random LFO of a "Flanger" plug-in instance (see Flanger::seedRandomLfo). */
void seedFlangerRandomLfo (DspInstance* instance, std::uint32_t seed) noexcept;
} // namespace mofx
