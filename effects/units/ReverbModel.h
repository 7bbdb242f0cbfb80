#pragma once

#include "effects/dsp/Smoother.h"
#include "effects/units/ChannelsBuffer.h"
#include "effects/zelp/IIRFilter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace audio
{
/** The settings a reverb applies together (ReverbModel::applyParameters). Cuts are
    normalised 0..1 over 10 Hz to half the sample rate. */
struct ReverbParameters
{
    float roomSize = 0.75f;
    float damping = 0.25f;
    float freeze = 0.0f;
    float size = 0.5f;
    double lowCut = 0.0;
    double highCut = 1.0;
};

/** A stereo reverberator of the Freeverb design: the summed input, band-limited by a
    first-order high-pass and low-pass, feeds eight lowpass-feedback combs per side whose
    sums run through four all-passes; the right side's delays are 23 samples longer.

    The comb delays follow the size over a 100 ms linear glide, per sample, so a size
    change never clicks. Freeze glides to its target over 100 ms; past 0.5 it mutes the
    input and makes every comb hold its content (feedback 1, no damping). Every value
    stored in the network passes through (v + 0.1) - 0.1 in single precision, which
    flushes what would decay into denormals to zero.

    Comb buffers are sized at prepare for the largest size, so no setter allocates. A
    prepare at the rate the model already runs at only grows the block buffer and keeps
    the tail. One thread drives the model: the reverb unit calls every operation from its
    own prepare and process. */
class ReverbModel
{
public:
    static constexpr std::int32_t numCombs = 8;
    static constexpr std::int32_t numAllPasses = 4;
    static constexpr std::int32_t stereoSpread = 23;
    static constexpr std::int32_t tuningRate = 44100;
    static constexpr float fixedInputGain = 0.015f;
    static constexpr float rampMs = 100.0f;

    ReverbModel();
    ~ReverbModel();
    ReverbModel (const ReverbModel&) = delete;
    ReverbModel& operator= (const ReverbModel&) = delete;

    /** Takes every setting of the block; freeze glides there from its current value. */
    void applyParameters (const ReverbParameters& block) noexcept;
    /** 0..1: scales every comb delay by size x 1.8 + 0.1, gliding over 100 ms. */
    void setSize (float x) noexcept;
    void setWet (float x) noexcept;
    /** 0 mixes both sides into each output equally, 1 keeps them apart. */
    void setWidth (float x) noexcept;
    void setDry (float x) noexcept;
    void setLowCut (double x) noexcept;
    void setHighCut (double x) noexcept;

    void prepare (double sampleRate, std::int32_t blockSize);
    /** Empties the tank and the input filters: the reverberation starts afresh. */
    void clear() noexcept;

    void processStereo (float* left, float* right, std::int32_t n) noexcept;
    void processMono (float* samples, std::int32_t n) noexcept;

    const ReverbParameters& getParameters() const noexcept { return parameters; }
    float getDry() const noexcept { return dry; }
    float getWet() const noexcept { return wet; }
    float getWidth() const noexcept { return width; }
    float getInputGain() const noexcept { return inputGain; }
    std::int32_t getSampleRate() const noexcept { return modelSampleRate; }
    /** The left comb delay of pair k in samples, as the glide stands. */
    float getCombDelay (std::int32_t k) const noexcept { return delaySmoothers[k].getCurrent(); }
    float getCombDelayTarget (std::int32_t k) const noexcept { return delaySmoothers[k].getTarget(); }
    /** The smallest magnitude other than zero held in the combs and all-passes: the
        flush keeps every stored value at 0 or at least 2^-27, far above denormals, though
        a quiet tail may circle at that floor instead of reaching zero. */
    float smallestNonZeroState() const noexcept;
    double getLowCutHz() const noexcept { return highPass.frequency; }
    double getHighCutHz() const noexcept { return lowPass.frequency; }

private:
    struct Comb
    {
        void allocate (std::int32_t capacity);
        void clear() noexcept;
        void setDelay (std::int32_t samples) noexcept;
        float process (float input) noexcept;

        std::vector<float> buffer;
        std::int32_t writeIndex = 0;
        std::int32_t readIndex = 0;
        float filterStore = 0.0f;
        float feedback = 0.0f;
        float damp1 = 0.0f;
        float damp2 = 0.0f;
    };

    struct AllPass
    {
        void allocate (std::int32_t length);
        void clear() noexcept;
        float process (float input) noexcept;

        std::vector<float> buffer;
        std::int32_t index = 0;
    };

    double cutFrequency (double x) const noexcept;
    void designCut (zelp::IIRBandCutDesc& desc, zelp::IIRFilter& filter, double x) noexcept;
    std::int32_t tunedLength (std::int32_t tuning) const noexcept;
    void updateCombs() noexcept;
    void advanceFreeze (std::int32_t steps) noexcept;
    void setMonoDelays() noexcept;

    ReverbParameters parameters;
    bool combsChanged = true;
    bool prepared = false;
    float dry = 0.0f;
    float wet = 0.0f;
    float wet1 = 0.0f;
    float wet2 = 0.0f;
    float width = 0.0f;
    float inputGain = fixedInputGain;
    float sizeScale = 1.0f;
    std::int32_t modelSampleRate = tuningRate;
    ChannelsBuffer temp;

    const std::int32_t filterMode;
    zelp::IIRBandCutDesc highPass;
    zelp::IIRBandCutDesc lowPass;
    std::unique_ptr<zelp::IIRFilter> highPassFilter;
    std::unique_ptr<zelp::IIRFilter> lowPassFilter;

    Comb combsLeft[numCombs];
    Comb combsRight[numCombs];
    AllPass allPassesLeft[numAllPasses];
    AllPass allPassesRight[numAllPasses];
    mofx::Smoother delaySmoothers[numCombs];
    mofx::Smoother freezeSmoother;
};
} // namespace audio
