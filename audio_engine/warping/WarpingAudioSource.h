#pragma once

#include "audio_engine/scratch/ScratchAudioSource.h"
#include "audio_engine/sources/PlayerAudioCursor.h"
#include "audio_engine/sources/SourceConnectors.h"
#include "audio_engine/warping/ElastiqueAudioSource.h"
#include "audio_engine/warping/WarpingFunctions.h"

#include <atomic>
#include <memory>

namespace vorx
{
/** Plays a pad's media at a signed speed: by resampling through the scratch stage (the
    pitch follows the speed) or, built with time-stretch, through the time-stretch stage
    as well (tempo and pitch apart). A warping function splits the speed between the two
    by mode (0 resampling, 1 stretching, any other value the hybrid); the sign of the speed
    is the media's play direction; speed changes glide over the glide time.

        WarpingAudioSource warping (true);
        warping.setCursor (&cursor);
        warping.setMedia (media, true);
        warping.prepareToPlay (256, 44100.0);
        warping.setMode (1);
        warping.setSpeed (1.25);            // a quarter faster, same pitch
        warping.getNextAudioBlock (info);

    Positions are output samples of the media. Stretching runs ahead of what is heard, so
    in modes other than 0 the position is what the cursor reports heard (the owner sets a
    cursor before playing in those modes; without one it stays where it was set).

    Threads: the owner (the pad processor) calls the setters under the lock it also holds
    around each block, and renders on the audio thread; nothing here locks, and rendering
    allocates nothing. setMode, setSpeed, setReversed and setNextReadPosition take effect
    at the next block. */
class WarpingAudioSource : public ReversibleAudioSource
{
public:
    explicit WarpingAudioSource (bool withTimeStretch);
    ~WarpingAudioSource() override;

    void prepareToPlay (int blockSize, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    /** Recorded now, applied at the next block. */
    void setNextReadPosition (juce::int64) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override { return input.getTotalLength(); }
    bool isLooping() const override { return input.isLooping(); }
    bool isReversed() const override { return input.isReversed(); }
    /** Flips the sign of the speed when the direction changes. */
    void setReversed (bool) override;

    /** The speed as given: negative plays backwards. */
    void setSpeed (double s) noexcept { speed = s; }
    /** The speed in the current direction: negated while reversed. */
    void setSignedSpeed (double s) noexcept { speed = reversed ? -s : s; }
    double getSpeed() const noexcept { return speed; }
    void setMode (int m) noexcept { mode = m; }
    int getMode() const noexcept { return mode; }
    void setGlideTime (double ms);
    double getGlideTime() const noexcept { return glideTimeMs; }
    double getAppliedGlideMs() const noexcept { return appliedGlideMs; }
    void setPitchRatio (double ratio) noexcept { pitchRatio = ratio; }

    /** Connects the media (not owned; prepared at once with prepareNow when the rate is
        known) and starts the resampler and the stretcher from silence. The media must stay
        alive while connected: replace it with null before deleting it, since the warping
        source releases its resources when it is deleted itself. */
    void setMedia (ReversibleAudioSource* media, bool prepareNow);
    ReversibleAudioSource* getMedia() const noexcept { return media; }
    void setCursor (AudioCursor* c) noexcept { cursor = c; }
    /** The pad started (true) or stopped (false); a start plays from the position again. */
    void setRunning (bool on) noexcept { running = on; }

    double getPositionMs() const;
    void setPositionMs (double ms);

    /** Whether speed s in mode m plays without resampling (at its own pitch). */
    bool isUnitySpeed (int m, double s) const;

    const WarpingFactors& getWarpResult() const noexcept { return warpResult; }
    float getEffectiveSpeed() const noexcept { return effectiveSpeed; }
    bool isAtUnity() const noexcept { return atUnity; }
    bool isStretchAtUnity() const noexcept { return stretchAtUnity; }
    bool hasTimeStretch() const noexcept { return stretcher != nullptr; }
    /** See ElastiqueStretcher::setBatchPhase; nothing without time-stretch. */
    void setStretchBatchPhase (int phase)
    {
        if (stretcher != nullptr)
            stretcher->setBatchPhase (phase);
    }

    ScratchAudioSource& getScratch() noexcept { return scratch; }
    ReversibleAudioSourceConnector& getInput() noexcept { return input; }

private:
    void evaluateWarp (int m, double s);
    void seekTo (juce::int64 p, bool resetStretcher);
    juce::int64 advance (bool backwards, juce::int64 p);
    static int functionIndex (int m) noexcept { return m == 0 || m == 1 ? m : 2; }

    ReversibleAudioSourceConnector input;
    ReversibleAudioSource* media = nullptr;
    ScratchAudioSource scratch;
    std::unique_ptr<ElastiqueAudioSource> stretcher;
    AudioCursor* cursor = nullptr;
    MultiWarpingFunction warpFunction;
    WarpingFactors warpResult;
    int lastMode = 2;
    float lastSpeed = 1.0f;
    float scratchTarget = 1.0f;
    double speed = 1.0;
    bool reversed = false;
    int mode = 2;
    double glideTimeMs = 50.0;
    double appliedGlideMs = 50.0;
    double sampleRate = 0.0;
    juce::int64 position = 0;
    juce::int64 pendingPosition = 0;
    bool positionPending = false;
    double pitchRatio = 1.0;
    float effectiveSpeed = 1.0f;
    bool atUnity = false;
    bool stretchAtUnity = false;
    std::atomic<bool> running { false };
    bool wasRunning = false;
    // What the resampler moved beyond whole samples, carried into the next block's count.
    double unconsumedFrames = 0.0;
};
} // namespace vorx
