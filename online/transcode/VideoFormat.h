#pragma once

#include "online/transcode/Metadata.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace transcode
{
class Manager;

/** A video target the manager can write: it names its file extensions, says which audio
    format the sound is written in first, and builds the video from that audio file and
    its track list. Owned by the manager; a job works on its own copy (createCopy), which
    takes the job's track list and closing-card seconds, so jobs never share them. */
class VideoFormat
{
public:
    VideoFormat (const juce::String& name, const juce::StringArray& extensions);
    virtual ~VideoFormat();

    /** Replaces the track list with copies of the entries. */
    virtual void setMetadata (const MetadataEntry* entries, int count);
    virtual void setClosingSeconds (int32_t seconds);
    virtual const juce::StringArray& getFileExtensions() const;
    /** True when the file's extension, from its last "." with the dot, is listed; case
        counts. */
    virtual bool canHandleFile (const juce::File& file) const;
    /** The format the sound is written in before the video is built; none here. */
    virtual juce::AudioFormat* getAudioFormat (const Manager& manager) const;
    /** Builds the video file from the audio file; false here. */
    virtual bool encode (const juce::File& audioFile, const juce::File& videoFile);
    /** A copy with the same name, extensions, track list and seconds. */
    virtual std::unique_ptr<VideoFormat> createCopy() const = 0;

    const juce::String& getName() const noexcept { return name; }
    const MetadataList& getMetadata() const noexcept { return metadata; }
    int32_t getClosingSeconds() const noexcept { return closingSeconds; }

protected:
    juce::String name;
    juce::StringArray extensions;
    MetadataList metadata;
    int32_t closingSeconds = 10;
};

/** One still of a slideshow and the time from which it shows. */
struct SlideshowFrame
{
    enum class Kind
    {
        black,
        slide,
        closingCard
    };

    Kind kind = Kind::black;
    int entry = -1; // the track list's entry of a slide
    int64_t timeMs = 0;

    bool operator== (const SlideshowFrame&) const = default;
};

/** "Webm video format" (".webm"): a slideshow of the track list's pictures at 1920 x 1080,
    one slide from each entry's start time, with the sound (written as Ogg Vorbis first)
    muxed in; a closing card follows the sound. Runs on the job's thread. */
class WebmFormat : public VideoFormat
{
public:
    static constexpr int frameWidth = 1920;
    static constexpr int frameHeight = 1080;

    /** The stills of a slideshow over a sound of audioMs milliseconds (0: unknown), in
        strictly increasing time: black from 0 until the first slide; each entry from its
        own start (of entries that start together the last one shows; one that starts
        before an earlier entry, or at or after the sound's end, never shows); black at
        the sound's end; then one closing card a second, the first 40 ms after it. */
    static std::vector<SlideshowFrame> planFrames (const MetadataList& entries, int64_t audioMs, int32_t closingSeconds);

    WebmFormat();

    juce::AudioFormat* getAudioFormat (const Manager& manager) const override;
    bool encode (const juce::File& audioFile, const juce::File& videoFile) override;
    std::unique_ptr<VideoFormat> createCopy() const override;

    /** Draws the slide of an entry over the whole frame: black, the picture fitted beside
        (or, without an artist, across) the frame, the artist and title in white. */
    static void drawSlide (juce::Image& frame, const MetadataEntry& entry);
    /** Draws the closing card over the frame, fitted and centred. */
    static void drawClosingCard (juce::Image& frame);
};
} // namespace transcode
