#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace ffmpegutils
{
/** The one way into FFmpeg for the operations that touch its shared state: opening and
    closing containers, reading their stream information, adding streams and opening or
    freeing codecs take the global lock and then the wrapper's own; reading, seeking,
    finding codecs, flushing a decoder and allocating or freeing frames take the wrapper's
    own lock. Every other FFmpeg operation works only on the caller's objects and is
    called directly.

    Both locks are re-entrant, so a caller that holds the global lock across several calls
    (lockGlobal / unlockGlobal) may call any method. Any thread.

        auto* av = ffmpegutils::AvWrapper::getInstance();
        if (av != nullptr && av->avformat_open_input (&context, nullptr, nullptr, &options) == 0)
            ...

    The forwarding methods keep FFmpeg's own names, so what each one calls is plain. */
class AvWrapper : public juce::DeletedAtShutdown
{
public:
    /** The one wrapper, made on first use; null for a call made while it is being made. */
    static AvWrapper* getInstance();

    /** The process-wide lock taken before the wrapper's own; never deleted. */
    static juce::CriticalSection& getGlobalLock();
    static void lockGlobal();
    static void unlockGlobal();

    ~AvWrapper() override;

    // Global lock, then the wrapper's own.
    int avformat_open_input (AVFormatContext** context, const char* url, const AVInputFormat* format, AVDictionary** options);
    int avformat_find_stream_info (AVFormatContext* context, AVDictionary** options);
    AVStream* avformat_new_stream (AVFormatContext* context, const AVCodec* codec);
    int avcodec_open2 (AVCodecContext* codec, const AVCodec* with, AVDictionary** options);
    void avcodec_free_context (AVCodecContext** codec);
    void avformat_close_input (AVFormatContext** context);

    // The wrapper's own lock.
    int av_read_frame (AVFormatContext* context, AVPacket* packet);
    int av_seek_frame (AVFormatContext* context, int streamIndex, int64_t timestamp, int flags);
    AVFrame* av_frame_alloc();
    void av_frame_free (AVFrame** frame);
    const AVCodec* avcodec_find_decoder (AVCodecID id);
    const AVCodec* avcodec_find_decoder_by_name (const char* name);
    const AVCodec* avcodec_find_encoder (AVCodecID id);
    void avcodec_flush_buffers (AVCodecContext* codec);

private:
    AvWrapper();

    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (AvWrapper)
};
} // namespace ffmpegutils
