#pragma once

#include <juce_core/juce_core.h>

namespace vorx
{
class MediaSource;

/** Where in a media the audio that has just been heard lies, when the stages that read the
    media run ahead of what is heard (a time-stretcher buffers its input). The reading side
    records what it read; the hearing side consumes it sample by sample. Positions are
    output samples of the media source. */
class AudioCursor
{
public:
    virtual ~AudioCursor() = default;

    /** Moves past `samples` heard samples; answers the position reached. */
    virtual juce::int64 consume (int samples) = 0;
    /** Starts again at p (a seek); answers p. */
    virtual juce::int64 setPosition (juce::int64 p) = 0;
    /** Moves to the end of everything read; answers that position. */
    virtual juce::int64 collapse() = 0;
    virtual bool isEmpty() const = 0;
};

/** The cursor over a media source's play history (the ranges its blocks read, a negative
    length meaning backwards; see MediaSource). It edits that history in place: consumed
    ranges go, and the range being heard starts where hearing stands.

    No media: every operation answers 0 and the cursor is empty. Used on the audio thread
    and by the owner's setters under the owner's lock, like the media source itself; it
    allocates nothing. */
class PlayerAudioCursor : public AudioCursor
{
public:
    explicit PlayerAudioCursor (MediaSource* media = nullptr) noexcept : media (media) {}

    void setMedia (MediaSource* m) noexcept { media = m; }
    MediaSource* getMedia() const noexcept { return media; }

    juce::int64 consume (int samples) override;
    juce::int64 setPosition (juce::int64 p) override;
    juce::int64 collapse() override;
    bool isEmpty() const override;

private:
    MediaSource* media;
};
} // namespace vorx
