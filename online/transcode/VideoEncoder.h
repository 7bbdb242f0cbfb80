#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace transcode
{
/** Encodes still frames into a video file through FFmpeg: the container guessed from
    the file name with its default video codec (VP9 or VP8 for ".webm"), time stamps in
    milliseconds. Frames are 32-bit B, G, R, A pixels (a JUCE ARGB image's memory) scaled
    and converted to the codec's picture. Failures are written to the standard error
    stream in plain words and answered false. One thread at a time. */
class VideoEncoderTwVideo
{
public:
    VideoEncoderTwVideo();
    virtual ~VideoEncoderTwVideo();

    /** Opens the file for a video of that size (grown to what the codec needs, and even). */
    virtual bool open (const juce::File& file, int width, int height);
    /** Completes the file: the encoder's last frames, the trailer; the file is closed. */
    virtual bool finish();
    /** Encodes one frame of width x height pixels (rows of width x 4 bytes) at its time
        in milliseconds; a time that does not increase is refused. */
    virtual bool encodeFrame (const uint8_t* pixels, int width, int height, int64_t timeMs, int index);

private:
    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (VideoEncoderTwVideo)
};
} // namespace transcode
