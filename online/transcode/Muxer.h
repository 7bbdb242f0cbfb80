#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace transcode
{
/** Whoever follows a mux: told its progress on the mux's thread, and asked whether the
    audio file given to the muxer stays on disk after a successful mux. */
class MuxerOwner
{
public:
    virtual ~MuxerOwner() = default;
    /** A fraction from 0 to 1. */
    virtual void progress (double fraction) = 0;
    virtual bool keepAudioFile() = 0;
};

/** Replaces the sound of a video file by an audio file. The end rule says when the copy
    ends: 0 when either input ended, 1 when the audio ended, 2 when the video ended, 3
    when both ended. */
class Muxer
{
public:
    explicit Muxer (MuxerOwner* owner = nullptr) : owner (owner) {}
    virtual ~Muxer() = default;

    virtual bool mux (const juce::File& audioFile, const juce::File& videoFile) = 0;

    void setEndRule (int rule) { endRule = juce::jlimit (0, 3, rule); }
    int getEndRule() const noexcept { return endRule; }

protected:
    MuxerOwner* const owner;
    int endRule = 0;
};

/** The muxer over FFmpeg: the video's first video track and the audio's first audio
    track are copied, packet by packet, into "<video name>_mux<ext>" beside the video,
    which then takes the video's place by a rename over it (the video is never deleted
    first). For a ".webm" video, audio that is not ".ogg" is converted to
    "<audio name>_premux.ogg" beside the video first (through the manager) and that file
    is removed afterwards. A mux that fails leaves the video and the audio as they were.
    Runs on the caller's thread; the owner is told progress on it. */
class MuxerTwVideo : public Muxer
{
public:
    explicit MuxerTwVideo (MuxerOwner* owner = nullptr);
    ~MuxerTwVideo() override;

    bool mux (const juce::File& audioFile, const juce::File& videoFile) override;

    /** The mux proper of the files given to mux (or to the slideshow); the owner's
        keepAudioFile decides whether the audio file stays after a success. */
    bool remux (const juce::File& audioFile, const juce::File& videoFile);

    /** Milliseconds of the audio file; 0 when it cannot be told. */
    static int64_t getAudioDurationMs (const juce::File& audioFile);

private:
    struct State;

    /** Copies the tracks into the "_mux" file and renames it over the video; on a
        failure the "_mux" file is removed and both inputs stay as they were. */
    bool copyInto (const juce::File& audioFile, const juce::File& videoFile);

    JUCE_DECLARE_NON_COPYABLE (MuxerTwVideo)
};
} // namespace transcode
