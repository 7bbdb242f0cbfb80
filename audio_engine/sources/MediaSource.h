#pragma once

#include "audio_engine/readers/AsynchronousAudioFormatReader.h"
#include "audio_engine/sources/ReversibleAudioSource.h"

#include <vector>

namespace vorx
{
class ExtendedAudioFormatReader;
class SmoothingAudioFormatReaderSource;
class BidirectionalBufferingAudioSource;
class ReversibleAudioSourceAdapter;
class LoopingAudioSource;
class StutteringAudioSource;
class PositionableResamplingAudioSource;

/** A stretch of output samples a block played; negative length: played backwards. */
struct SampleRange
{
    juce::int64 start = 0;
    juce::int64 length = 0;
    juce::int64 end() const noexcept { return start + length; }
    bool operator== (const SampleRange&) const = default;
};

/** Play region in milliseconds of the media. */
struct MediaRegion
{
    double startMs = 0.0;
    double lengthMs = 0.0;
};

/** The playable form of one media (a pad's sample or clip): a fixed chain of smoothing,
    read-ahead buffering (streamed media only), reversing, looping, stuttering and
    resampling stages over one reader, plus a play history that maps each rendered block
    back to the stretch of media it played.

    Positions and lengths seen from outside are output samples; loop bounds are media
    samples. It takes no lock: its owner serialises every call with rendering. The audio
    path allocates nothing (the history keeps a fixed capacity). The reader is shared and
    goes back to vorx::MediaFormatTrasher when the source is deleted. */
class MediaSource : public ReversibleAudioSource
{
public:
    static constexpr int historyCapacity = 256;

    /** Takes one use of the reader. */
    explicit MediaSource (ExtendedAudioFormatReader* reader);
    ~MediaSource() override;

    void prepareToPlay (int blockSize, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;
    void setNextReadPosition (juce::int64) override;
    juce::int64 getNextReadPosition() const override { return nextReadPosition; }
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool) override {}
    bool isReversed() const override;
    void setReversed (bool) override;

    double getTotalLengthMs() const;
    MediaRegion getRegion() const noexcept { return region; }
    /** Sets the looper's loop; answers whether the stored region changed. */
    bool setRegion (MediaRegion newRegion);
    void startLooping();
    void stopLooping();
    juce::int64 getLoopCount() const;

    /** Leaves one empty entry at the end of the last one, and answers that end. */
    juce::int64 resetPlayHistory();
    const std::vector<SampleRange>& getPlayHistory() const noexcept { return playHistory; }

    void setMediaInfo (bool isClip, bool silent, double clipStartMs, double clipLengthMs);
    bool isClip() const noexcept { return clip; }
    bool isSilent() const noexcept { return silent; }
    double getClipStartMs() const noexcept { return clipStartMs; }
    double getClipLengthMs() const noexcept { return clipLengthMs; }
    double getOutputSampleRate() const noexcept { return outputSampleRate; }

    void setStuttering (bool on);
    bool isStuttering() const noexcept { return stuttering; }
    void setStutterLengthMs (double ms);
    double getStutterLengthMs() const noexcept { return stutterLengthMs; }
    double getStutterStartMs() const;

    double getPositionMs() const noexcept { return positionMs; }
    double getNormalisedPosition() const;
    double msToNormalised (double ms) const;
    double normalisedToMs (double x) const { return x * getTotalLengthMs(); }
    double msToSamples (double ms) const;
    double samplesToMs (double samples) const;
    juce::int64 msToSamplesClamped (double ms) const;
    juce::int64 msToSamplesRounded (double ms) const { return static_cast<juce::int64> (msToSamples (ms) + 0.5); }
    double samplesToMsRounded (double samples) const { return static_cast<double> (static_cast<juce::int64> (samplesToMs (samples) + 0.5)); }
    int toOutputSamples (juce::int64 n) const;
    int toMediaSamples (juce::int64 n) const;
    double getReaderSampleRate() const;

    /** The buffered stretch as fractions of the media, and whether the media is complete. */
    juce::Range<double> getBufferedRange (bool& complete) const;

    /** Stores v (0..999.99); answers whether it was stored. */
    bool setUserValue (float v);
    float getUserValue() const noexcept { return userValue; }

    void requestRead (AsynchronousAudioFormatReader::Callback* callback, juce::int64 start, int numSamples);
    void cancelRequests (AsynchronousAudioFormatReader::Callback* callback);

    bool hasBufferingStage() const noexcept { return buffering != nullptr; }
    int getNumStages() const noexcept { return buffering != nullptr ? 6 : 5; }
    ExtendedAudioFormatReader* getReader() const noexcept { return reader; }

private:
    // The play cursor consumes the history in place.
    friend class PlayerAudioCursor;

    void appendToHistory (SampleRange);
    void recordPlayed (juce::int64 old, int numSamples);

    MediaRegion region;
    int loopStartSamples = 0;
    int loopLengthSamples = 0;
    std::vector<SampleRange> playHistory;
    ExtendedAudioFormatReader* reader;
    SmoothingAudioFormatReaderSource* smoothing = nullptr;
    BidirectionalBufferingAudioSource* buffering = nullptr;
    ReversibleAudioSourceAdapter* reverser = nullptr;
    LoopingAudioSource* looper = nullptr;
    StutteringAudioSource* stutterer = nullptr;
    PositionableResamplingAudioSource* resampler = nullptr;
    double positionMs = 0.0;
    double outputSampleRate = 0.0;
    float userValue = 0.0f;
    juce::int64 nextReadPosition = 0;
    double stutterLengthMs = 0.0;
    int loopStarts = 0; // startLooping calls since the looper last stopped looping (up to 2)
    bool stuttering = false;
    bool clip = false, silent = false;
    double clipStartMs = -1.0, clipLengthMs = 0.0;
};
} // namespace vorx
