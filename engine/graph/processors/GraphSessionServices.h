#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vorx
{
class MediaSource;
}

namespace quelbrane_engine
{
class BeatClock;

/** What the processors of the session tree (pads, the sample recorder, the metronome) use
    of the session and of the pads' reader factory. The session implements it; tests give a
    double. It outlives every processor that was given it.

    Each operation says the threads it may be called on; those marked "audio thread" are
    called inside the session's block and must neither block nor allocate. */
class GraphSessionServices
{
public:
    virtual ~GraphSessionServices() = default;

    /** The session's beat clock; null while the session has none. Any thread. */
    virtual BeatClock* getBeatClock() = 0;

    /** The plug-in build with host clock sync on: the host's transport leads the clock.
        Any thread. */
    virtual bool isHostClockSynced() = 0;

    /** The lock the session processor holds around each whole block. Media installs take
        it on the message or a loader thread so that they never overlap a block; the audio
        thread never waits for it. */
    virtual juce::CriticalSection& getCallbackLock() = 0;

    /** Whether the standalone program has an audio device open (media installs wait while
        it has none); the plug-in always answers true. Message and loader threads. */
    virtual bool hasOpenAudioDevice() = 0;

    /** The beat clock starts when it is stopped and no host leads it (or the session
        remembers to start it). Audio thread (take installs) and message thread. */
    virtual void startClockOnPlay() = 0;

    /** The pads' reader factory: a media source over reader, which it takes; null when it
        cannot build one. Message thread. */
    virtual std::unique_ptr<vorx::MediaSource> createMediaSource (std::unique_ptr<juce::AudioFormatReader> reader) = 0;

    /** The focused drum pad (drum true) or loop pad asks the sample database for its track
        rows again; nothing without such a pad. Message thread. */
    virtual void refreshFocusedPadTracks (bool drum) = 0;
};
} // namespace quelbrane_engine
