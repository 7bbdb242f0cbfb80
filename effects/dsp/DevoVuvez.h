#pragma once

#include "effects/dsp/Biquad.h"
#include "effects/dsp/DelayLine.h"
#include "effects/dsp/LadderLowPass.h"
#include "effects/dsp/Limiter.h"
#include "effects/dsp/PendingParameters.h"
#include "effects/dsp/Smoother.h"

#include <cstddef>
#include <cstdint>

namespace mofx
{
/** Wet and dry gains of the delay's wet/dry value: 0 → (0, 1), 0.5 → (1, 1), 1 → (1, 0);
    values above 1.5 are taken as percent (divided by 100 until they fit). */
struct DelayMixGains
{
    float wet;
    float dry;
};
DelayMixGains delayMixGains (float wetDry) noexcept;

struct DspInstance;

/** The engine of a "DevoVuvez" instance, null for any other plug-in's instance. */
class DevoVuvez;
DevoVuvez* devoVuvezEngine (DspInstance* instance) noexcept;

/** The delay plug-in's parameter texts by record (shared by its display slot and DelayDsp). */
void devoVuvezParameterText (int record, float value, char* text, std::size_t capacity) noexcept;

/** The engine of the "DevoVuvez" plug-in (the effect "Delay"): a feedback echo of up to
    12.8 s per channel whose echo passes a band-pass mix, the ladder low-pass and a wet/dry
    mix with the dry signal, then an output limiter.

    Parameters: 0 wet/dry, 1 unused wet/dry row, 2 delay time ms (0..12800), 3 feedback
    (0..1, at most 0.999 in the lines), 4 low-pass Hz, 5 low-pass wet/dry, 6 time-change
    envelope (always 25 ms), 7 band-pass wet/dry, 8 band-pass Hz, 9 band-pass width in
    octaves.

    A new delay time does not glide: the dry input takes the echo's place for 25 ms, then
    the echo at its new time fades back in over 25 ms.

    Threads: setParameter may come from one other thread (the message thread) while the
    audio thread runs process; it stores the value and the next block applies it.
    Construction allocates both 12.8 s lines; activate (which empties them) runs while no
    block runs; process allocates nothing. */
class DevoVuvez
{
public:
    static constexpr int numParameters = 10;
    static constexpr float maxTimeMs = 12800.0f;
    static constexpr float timeEnvelopeMs = 25.0f;

    /** Inactive, with the table defaults; channels 1 is mono, anything else stereo.
        Throws std::bad_alloc when the lines cannot be allocated. */
    DevoVuvez (double sampleRate, int channels);

    /** on: an inactive engine takes the ten values and becomes active; every activation
        empties the lines and the band-pass states. off: inactive, nothing else changes. */
    void activate (bool on, const float* values) noexcept;
    bool isActive() const noexcept { return active; }

    /** Stores the value as the plug-in keeps it (times clamped to 0..12800 ms, the envelope
        25 ms) and returns that; non-finite values are refused (the previous value is
        returned). Any one thread. */
    float setParameter (int index, float value) noexcept;

    /** Processes interleaved frames in place; returns frames. Audio thread. */
    int process (float* samples, int frames) noexcept;

    /** Audio-side state, as of the last block (for inspection). */
    const DelayLine& getLine (int channel) const noexcept { return lines[channel]; }
    const Biquad& getBandPass (int channel) const noexcept { return bandPass[channel]; }
    const LadderLowPass& getLowPass() const noexcept { return lowPass; }
    const Limiter& getLimiter() const noexcept { return limiter; }
    float getValue (int index) const noexcept { return values[index]; }
    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void applyPending() noexcept;
    void applyValue (int index) noexcept;
    void designBandPass() noexcept;
    void setLinesFeedback (float value) noexcept;
    void lowPassActivation (bool on, const float* from) noexcept;
    /** One frame up to the low-pass: the line, the time-change fade and the band-pass mix. */
    void echoStereo (float& left, float& right) noexcept;
    float echoMono (float x) noexcept;

    double sampleRate;
    int numChannels;
    bool active = false;
    float values[numParameters] {};
    PendingParameters<numParameters> pending;

    DelayLine lines[2];
    Biquad bandPass[2];
    LadderLowPass lowPass;
    Limiter limiter;

    Smoother delayTime;
    Smoother wetDry { 0.5f };
    Smoother echoFade { 1.0f };
    Smoother bandPassWetDry { 0.5f };
    float lastTimeSet = maxTimeMs;
    bool timeChanged = false;
};
} // namespace mofx
