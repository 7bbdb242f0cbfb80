#pragma once

#include "audio_engine/sources/ReversibleAudioSource.h"

namespace vorx
{
class MediaSource;
}

namespace quelbrane_engine
{
/** The fixed input of a pad's playback chain: the chain's warping source is connected to
    the socket once, when the chain is built, and the pad's media is plugged into the socket.
    So a media can be swapped inside a block (the sample recorder's take installs) without
    the warping source's connector, which locks and must not run on the audio thread, and a
    chain that is deleted never touches a media: the connector's teardown asks only the
    socket for its direction and releases only the socket, which passes neither on.

    Owned by the chain (PadAudioProcessor). Threads: the media is plugged in on the audio
    thread inside a block or by a thread that holds the pad's install lock (the pad's block
    does not run then); rendering and positioning happen on the audio thread, so nothing
    here is atomic. */
class PadMediaSocket : public vorx::ReversibleAudioSource
{
public:
    PadMediaSocket() = default;

    /** The media the chain plays; null plays silence. The media is not owned, and is
        prepared by its owner. */
    void setMedia (vorx::MediaSource* newMedia) noexcept;
    vorx::MediaSource* getMedia() const noexcept { return media; }

    /** Passed on to the media, so that the chain's prepare reaches it. */
    void prepareToPlay (int blockSize, double sampleRate) override;
    /** Not passed on: the chain's teardown releases the socket when the media may be gone. */
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void setNextReadPosition (juce::int64 position) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    /** The direction last set, kept here so that it never asks the media. */
    bool isReversed() const override { return reversed; }
    void setReversed (bool shouldBeReversed) override;

private:
    vorx::MediaSource* media = nullptr;
    bool reversed = false;

    JUCE_DECLARE_NON_COPYABLE (PadMediaSocket)
};
} // namespace quelbrane_engine
