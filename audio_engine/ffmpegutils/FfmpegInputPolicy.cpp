#include "audio_engine/ffmpegutils/FfmpegInputPolicy.h"

#include "audio_engine/ffmpegutils/AvWrapper.h"

extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace ffmpegutils
{
// Each entry matches a demuxer by any of its names ("mov" is the MP4 family's).
const char* const readableDemuxers = "mov,aac,ac3,eac3,mp3,flac,wav,aiff,ogg,matroska,avi,flv,mpeg,mpegts,mpegvideo,asf,caf,w64,gif";

namespace
{
    // No protocol has this name, so a protocol list of it lets none through; an empty list
    // could read as no list at all.
    const char* const noProtocol = "quelbrane-own-io-only";

    int refuseNestedInput (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
    {
        return AVERROR (EPERM);
    }
} // namespace

int openOwnInput (AVFormatContext*& context, AVIOContext* io, int (*interrupt) (void*), void* opaque)
{
    context = avformat_alloc_context();
    if (context == nullptr)
        return AVERROR (ENOMEM);
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback.callback = interrupt;
    context->interrupt_callback.opaque = opaque;
    // Demuxers open whatever else they read through this; a nested demuxer (the
    // concatenation one makes its own context) still meets the protocol list below.
    context->io_open = refuseNestedInput;

    AVDictionary* options = nullptr;
    av_dict_set (&options, "format_whitelist", readableDemuxers, 0);
    av_dict_set (&options, "protocol_whitelist", noProtocol, 0);
    auto* av = AvWrapper::getInstance();
    const int result = av != nullptr ? av->avformat_open_input (&context, nullptr, nullptr, &options) : AVERROR (EAGAIN);
    if (av == nullptr)
        avformat_free_context (context);
    av_dict_free (&options);
    if (result < 0)
        context = nullptr; // avformat_open_input frees the context on failure
    return result;
}
} // namespace ffmpegutils
