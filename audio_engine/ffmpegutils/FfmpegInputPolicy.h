#pragma once

struct AVFormatContext;
struct AVIOContext;

namespace ffmpegutils
{
/** The demuxers media are read with: the containers and raw audio streams of the formats
    the program reads (MP4 and QuickTime, ADTS AAC, AC-3, MPEG audio, FLAC, WAV, AIFF, Ogg,
    Matroska and WebM, AVI, FLV, MPEG program and transport streams, raw MPEG video, ASF
    and WMA, CAF, Wave64, GIF). Demuxers that
    open further inputs by themselves (playlists, concatenation lists, image sequences) are
    not among them. */
extern const char* const readableDemuxers;

/** Opens a demuxer over io, our own I/O, and nothing else: only readableDemuxers may read
    it, and no protocol may be opened by what it holds (a playlist naming other addresses,
    a list naming local files, a container's external references), so every byte comes
    through io and its checks. FFmpeg calls interrupt (with opaque) in its waits and loops;
    a non-zero answer ends them.

    The open goes through ffmpegutils::AvWrapper and its locks. On success context is the
    open demuxer (close it with avformat_close_input; io stays
    the caller's). On failure context is null and the result is FFmpeg's negative error
    code. Thread: the caller's; FFmpeg calls interrupt on it. */
int openOwnInput (AVFormatContext*& context, AVIOContext* io, int (*interrupt) (void*), void* opaque);
} // namespace ffmpegutils
