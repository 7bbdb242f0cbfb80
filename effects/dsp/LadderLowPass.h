#pragma once

#include "effects/dsp/PendingParameters.h"
#include "effects/dsp/Smoother.h"

namespace mofx
{
/** One one-pole stage of the ladder, per channel: s = g a u + b s, with a + b = 1 so the
    stage has unit gain at DC. */
struct LadderStage
{
    explicit LadderStage (double sampleRate = 44100.0) noexcept : dt (1.0 / sampleRate) {}

    /** Cut-off in Hz, from the stage's RC constant r = sqrt(3) / (2 pi f). */
    void setCutoff (double frequency) noexcept;

    double step (int channel, double u) noexcept
    {
        state[channel] = g * a * u + b * state[channel];
        return state[channel];
    }

    void clear() noexcept { state[0] = state[1] = 0.0; }

    double state[2] {};
    double a = 1.0;
    double b = 0.0;
    double g = 1.0;
    double dt;
};

/** The "Vevav LP24" filter: a four-stage ladder low-pass with resonance feedback on the
    input difference and soft saturation between the stages, mixed with the dry signal.

    Parameters (index: meaning, table range): 0 wet/dry 0..1, 1 unused wet/dry row, 2 cut-off
    Hz 100..14000, 3 resonance 0..1 (k = 1.6 v + 0.4), 4 saturation colour 0..1 (drive =
    28.8 (1 - v) + 1.2, the saturation divisor), 5 saturation amount 0..1.

    Threads: setParameter may be called from any one thread while the audio thread runs
    process; the value is applied at the start of the next process call (so a new cut-off
    takes effect on the next sample, without a glide). activate and the constructor must not
    run concurrently with process. process allocates nothing. */
class LadderLowPass
{
public:
    static constexpr int numParameters = 6;
    static constexpr float minCutoffHz = 100.0f;
    static constexpr float maxCutoffHz = 14000.0f;

    /** Inactive, with the table defaults; channels 1 is mono, anything else stereo. */
    LadderLowPass (double sampleRate, int numChannels) noexcept;

    /** on: an inactive filter takes the six values and becomes active (an active one is left
        as it is); off: clears the stages' states and becomes inactive. */
    void activate (bool on, const float* values) noexcept;
    bool isActive() const noexcept { return active; }

    void setParameter (int index, float value) noexcept;
    /** The value last set or activated. */
    float getParameter (int index) const noexcept;

    /** Filters `frames` interleaved frames in place (also while inactive); returns frames. */
    int process (float* samples, int frames) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    /** Audio-side state, as of the last process call or activation. */
    float getResonanceFactor() const noexcept { return k; }
    float getDrive() const noexcept { return drive; }
    float getCutoff() const noexcept { return cutoffHz; }
    const LadderStage& getStage (int index) const noexcept { return stages[index]; }

private:
    void applyPending() noexcept;
    void processStereo (float* samples, int frames) noexcept;
    void processMono (float* samples, int frames) noexcept;
    void applyValue (int index) noexcept;
    void clearTinyState (int channel) noexcept;
    void setCutoff (float frequency) noexcept;

    double sampleRate;
    int numChannels;
    bool active = false;
    float values[numParameters] {};
    PendingParameters<numParameters> pending;
    float drive = 24.24f;
    float k = 0.88f;
    float cutoffHz = 400.0f;
    Smoother wetDry;
    Smoother frequency;
    LadderStage stages[4];
};
} // namespace mofx
