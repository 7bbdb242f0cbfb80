/*
 * Puts locks around a set of FFmpeg functions by forwarding each call to the C function of the
 * same name, arguments and result unchanged. Callers first get the single wrapper, which is built
 * under a separate creation lock. Each forwarded call then holds the wrapper's lock until FFmpeg
 * returns, and those that open, close or set up also hold the process-wide lock.
 */
#include "audio_engine/ffmpegutils/AvWrapper.h"

namespace ffmpegutils
{
namespace
{
    juce::CriticalSection creationLock;
    AvWrapper* instance = nullptr;
    // True while the constructor runs. creationLock is re-entrant, so it cannot keep out a nested
    // call on the same thread; this flag makes that call return null instead of building a second
    // wrapper.
    bool creating = false;
} // namespace

AvWrapper* AvWrapper::getInstance()
{
    const juce::ScopedLock sl (creationLock);
    if (instance == nullptr && ! creating)
    {
        creating = true;
        instance = new AvWrapper();
        creating = false;
    }
    return instance;
}

juce::CriticalSection& AvWrapper::getGlobalLock()
{
    // Deliberately never deleted: a reader closing late in shutdown still takes it.
    static auto* const global = new juce::CriticalSection();
    return *global;
}

void AvWrapper::lockGlobal()
{
    // Each call needs a matching unlockGlobal on the same thread, on early returns too, as no
    // scope object releases it.
    getGlobalLock().enter();
}

void AvWrapper::unlockGlobal()
{
    getGlobalLock().exit();
}

AvWrapper::AvWrapper()
{
    // FFmpeg registers its formats and codecs by itself; what is left is keeping its log
    // quiet, since failures are reported by the callers in their own words.
    const juce::ScopedLock sl (lock);
    av_log_set_level (AV_LOG_QUIET);
}

AvWrapper::~AvWrapper()
{
    const juce::ScopedLock sl (creationLock);
    // Leaves no pointer to a deleted wrapper behind: a later getInstance builds a new one.
    if (instance == this)
        instance = nullptr;
}

//==============================================================================
int AvWrapper::avformat_open_input (AVFormatContext** context, const char* url, const AVInputFormat* format, AVDictionary** options)
{
    // The global lock comes first here and in the methods below that take both. Taking them the
    // other way round could deadlock with a thread that holds the global lock and waits for the
    // wrapper's.
    const juce::ScopedLock global (getGlobalLock());
    const juce::ScopedLock own (lock);
    return ::avformat_open_input (context, url, format, options);
}

int AvWrapper::avformat_find_stream_info (AVFormatContext* context, AVDictionary** options)
{
    const juce::ScopedLock global (getGlobalLock());
    const juce::ScopedLock own (lock);
    return ::avformat_find_stream_info (context, options);
}

AVStream* AvWrapper::avformat_new_stream (AVFormatContext* context, const AVCodec* codec)
{
    const juce::ScopedLock global (getGlobalLock());
    const juce::ScopedLock own (lock);
    return ::avformat_new_stream (context, codec);
}

int AvWrapper::avcodec_open2 (AVCodecContext* codec, const AVCodec* with, AVDictionary** options)
{
    const juce::ScopedLock global (getGlobalLock());
    const juce::ScopedLock own (lock);
    return ::avcodec_open2 (codec, with, options);
}

void AvWrapper::avcodec_free_context (AVCodecContext** codec)
{
    const juce::ScopedLock global (getGlobalLock());
    const juce::ScopedLock own (lock);
    ::avcodec_free_context (codec);
}

void AvWrapper::avformat_close_input (AVFormatContext** context)
{
    const juce::ScopedLock global (getGlobalLock());
    const juce::ScopedLock own (lock);
    ::avformat_close_input (context);
}

//==============================================================================
int AvWrapper::av_read_frame (AVFormatContext* context, AVPacket* packet)
{
    // The lock is held while the demuxer fetches its input, so a slow stream delays the wrapper
    // calls of other threads. A thread that merely holds the global lock does not hold up reading.
    const juce::ScopedLock own (lock);
    return ::av_read_frame (context, packet);
}

int AvWrapper::av_seek_frame (AVFormatContext* context, int streamIndex, int64_t timestamp, int flags)
{
    const juce::ScopedLock own (lock);
    return ::av_seek_frame (context, streamIndex, timestamp, flags);
}

AVFrame* AvWrapper::av_frame_alloc()
{
    const juce::ScopedLock own (lock);
    return ::av_frame_alloc();
}

void AvWrapper::av_frame_free (AVFrame** frame)
{
    const juce::ScopedLock own (lock);
    ::av_frame_free (frame);
}

const AVCodec* AvWrapper::avcodec_find_decoder (AVCodecID id)
{
    const juce::ScopedLock own (lock);
    return ::avcodec_find_decoder (id);
}

const AVCodec* AvWrapper::avcodec_find_decoder_by_name (const char* name)
{
    const juce::ScopedLock own (lock);
    return ::avcodec_find_decoder_by_name (name);
}

const AVCodec* AvWrapper::avcodec_find_encoder (AVCodecID id)
{
    const juce::ScopedLock own (lock);
    return ::avcodec_find_encoder (id);
}

void AvWrapper::avcodec_flush_buffers (AVCodecContext* codec)
{
    const juce::ScopedLock own (lock);
    ::avcodec_flush_buffers (codec);
}
} // namespace ffmpegutils
