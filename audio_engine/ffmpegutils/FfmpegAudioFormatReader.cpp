#include "audio_engine/ffmpegutils/FfmpegAudioFormatReader.h"

#include "audio_engine/ffmpegutils/AvWrapper.h"
#include "audio_engine/ffmpegutils/FfmpegInputPolicy.h"
#include "audio_engine/readers/AudioFormatReaderDecorator.h"
#include "effects/zelp/Primitives.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace ffmpegutils
{
namespace
{
    // Frames decoded before a seek target so the decoder's overlap is settled there.
    constexpr juce::int64 seekPreroll = 4096;
    // A demuxer that delivers nothing usable this often in a row is treated as ended.
    constexpr int maxFruitlessReads = 1000;
    // Where the search for the audio's end starts when nothing tells the length: near the
    // end, so only the last packets are read.
    constexpr double audioEndSearchFraction = 0.9;

    int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        auto* reader = static_cast<media::InputStreamDataReader*> (opaque);
        std::int64_t count = size;
        const int status = reader->read (buffer, count);
        if (count <= 0)
            return status == media::endOfStream || status == media::ok ? AVERROR_EOF : AVERROR (EIO);
        return static_cast<int> (count);
    }

    int interruptWhenStopped (void* opaque)
    {
        const auto& shouldStop = *static_cast<const std::function<bool()>*> (opaque);
        return shouldStop != nullptr && shouldStop() ? 1 : 0;
    }

    int64_t seekPacket (void* opaque, int64_t offset, int whence)
    {
        auto* reader = static_cast<media::InputStreamDataReader*> (opaque);
        if ((whence & AVSEEK_SIZE) != 0)
            return reader->size();
        whence &= ~AVSEEK_FORCE;
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target = reader->position() + offset;
        else if (whence == SEEK_END)
            target = reader->size() + offset;
        else if (whence != SEEK_SET)
            return -1;
        return reader->setPosition (target) == media::ok ? 0 : -1;
    }

    /** A picture attached to an audio file (cover art) is no video track. */
    bool isVideoTrack (const AVStream& stream)
    {
        return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
    }

    /** The frame's own layout when it names its channels, else the usual one for its count. */
    AVChannelLayout layoutOf (const AVFrame& frame)
    {
        AVChannelLayout layout {};
        if (frame.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && av_channel_layout_check (&frame.ch_layout) != 0)
            av_channel_layout_copy (&layout, &frame.ch_layout);
        else
            av_channel_layout_default (&layout, frame.ch_layout.nb_channels);
        return layout;
    }
} // namespace

struct FfmpegAudioFormatReader::Decoder
{
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    // What the resampler was made for; it is remade when a frame differs.
    AVChannelLayout resamplerLayout {};
    int resamplerFormat = AV_SAMPLE_FMT_NONE;
    int resamplerRate = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int audioTrack = -1;
    int videoTrack = -1;
    bool draining = false;

    ~Decoder()
    {
        auto* av = AvWrapper::getInstance();
        if (frame != nullptr)
            av != nullptr ? av->av_frame_free (&frame) : ::av_frame_free (&frame);
        av_packet_free (&packet);
        swr_free (&resampler);
        av_channel_layout_uninit (&resamplerLayout);
        if (codec != nullptr)
            av != nullptr ? av->avcodec_free_context (&codec) : ::avcodec_free_context (&codec);
        if (format != nullptr)
            av != nullptr ? av->avformat_close_input (&format) : ::avformat_close_input (&format);
        if (io != nullptr)
        {
            av_freep (&io->buffer);
            avio_context_free (&io);
        }
    }

    /** Converts into the reader's interleaved 16-bit layout of channels (mono stays mono,
        more than the reader's count come down to stereo). */
    bool prepareResampler (const AVFrame& decoded, int channels)
    {
        auto in = layoutOf (decoded);
        const bool same = resampler != nullptr && av_channel_layout_compare (&in, &resamplerLayout) == 0 && decoded.format == resamplerFormat
                          && codec->sample_rate == resamplerRate;
        if (same)
        {
            av_channel_layout_uninit (&in);
            return true;
        }
        AVChannelLayout out {};
        if (channels == in.nb_channels)
            av_channel_layout_copy (&out, &in);
        else
            av_channel_layout_default (&out, channels);
        swr_free (&resampler);
        const int rate = codec->sample_rate;
        const bool made = swr_alloc_set_opts2 (&resampler, &out, AV_SAMPLE_FMT_S16, rate, &in, static_cast<AVSampleFormat> (decoded.format), rate,
                                               0, nullptr)
                              >= 0
                          && swr_init (resampler) >= 0;
        av_channel_layout_uninit (&out);
        av_channel_layout_uninit (&resamplerLayout);
        resamplerLayout = in;
        resamplerFormat = decoded.format;
        resamplerRate = rate;
        if (! made)
            swr_free (&resampler);
        return made;
    }
};

FfmpegAudioFormatReader::FfmpegAudioFormatReader (juce::InputStream* stream) : FfmpegAudioFormatReader (stream, Options {}) {}

FfmpegAudioFormatReader::FfmpegAudioFormatReader (juce::InputStream* stream, Options opts)
    : juce::AudioFormatReader (stream, opts.formatName), options (std::move (opts))
{
    sampleRate = 0;
    numChannels = 0;
    bitsPerSample = 16;
    usesFloatingPointData = true;
    setUp();
}

FfmpegAudioFormatReader::~FfmpegAudioFormatReader()
{
    decoder.reset();
    dataReader.close();
    zelp::free (cache);
    zelp::free (scratch);
    zelp::free (decodeOut);
}

void FfmpegAudioFormatReader::setUp()
{
    // Making the wrapper also keeps FFmpeg's log quiet: failures are told in our own words.
    if (AvWrapper::getInstance() == nullptr)
        return;
    const media::InputStreamReaderParams params { input, false };
    if (dataReader.initialise (&params) != media::ok)
        return;

    const auto opened = openDecoder();
    if (opened == Opened::failed)
        return;
    if (opened == Opened::noUsableAudio)
    {
        if (! options.silentWithoutAudio)
            return;
        const auto length = lengthOfSilence();
        decoder.reset();
        silent = true;
        sampleRate = silentSampleRate;
        numChannels = 2;
        lengthInSamples = juce::jmax<juce::int64> (0, length);
        ready = length > 0;
        return;
    }

    const auto length = lengthOfAudio();
    const int channels = juce::jmin (decoder->codec->ch_layout.nb_channels, options.maxChannels);
    if (length <= 0)
        return;
    cache = zelp::allocInt16 (maxFrameSamples * channels, 32);
    scratch = zelp::allocFloats (maxFrameSamples, 32);
    decodeOut = zelp::allocInt16 (maxFrameSamples * channels, 32);
    if (cache == nullptr || scratch == nullptr || decodeOut == nullptr)
        return;
    zelp::zeroInt16 (decodeOut, maxFrameSamples * channels);

    numChannels = static_cast<unsigned int> (channels);
    lengthInSamples = length;
    sampleRate = decoder->codec->sample_rate;
    ready = findOrigin() && (options.shouldStop == nullptr || ! options.shouldStop());
    if (! ready)
        sampleRate = 0;
}

FfmpegAudioFormatReader::Opened FfmpegAudioFormatReader::openDecoder()
{
    auto& av = *AvWrapper::getInstance();
    decoder = std::make_unique<Decoder>();
    // A media whose transfer was cut while it opened is not what it declares.
    if (options.shouldStop != nullptr && options.shouldStop())
        return Opened::failed;
    auto* ioBuffer = static_cast<unsigned char*> (av_malloc (static_cast<size_t> (options.ioBufferBytes)));
    decoder->io = avio_alloc_context (ioBuffer, options.ioBufferBytes, 0, &dataReader, readPacket, nullptr, seekPacket);
    if (decoder->io == nullptr)
    {
        av_free (ioBuffer);
        return Opened::failed;
    }
    // The stop is a member, so it outlives the demuxer that asks it.
    if (openOwnInput (decoder->format, decoder->io, interruptWhenStopped, const_cast<std::function<bool()>*> (&options.shouldStop)) < 0)
        return Opened::failed;
    if (av.avformat_find_stream_info (decoder->format, nullptr) < 0)
        return Opened::failed;

    auto& d = *decoder;
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
    {
        auto& stream = *d.format->streams[i];
        stream.discard = AVDISCARD_ALL;
        if (d.audioTrack < 0 && stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            d.audioTrack = static_cast<int> (i);
        if (d.videoTrack < 0 && isVideoTrack (stream))
            d.videoTrack = static_cast<int> (i);
    }
    if (d.audioTrack < 0 && d.videoTrack < 0)
        return Opened::failed;
    if (d.audioTrack < 0)
        return Opened::noUsableAudio;

    auto* track = d.format->streams[d.audioTrack];
    track->discard = AVDISCARD_DEFAULT;
    if (track->codecpar->ch_layout.nb_channels <= 0)
        return Opened::noUsableAudio;
    const AVCodec* codec = av.avcodec_find_decoder (track->codecpar->codec_id);
    if (codec == nullptr)
    {
        std::fputs ("Unsupported codec!\n", stderr);
        return Opened::noUsableAudio;
    }
    d.codec = avcodec_alloc_context3 (codec);
    if (d.codec == nullptr || avcodec_parameters_to_context (d.codec, track->codecpar) < 0)
        return Opened::failed;
    // With the packets' time base the decoder moves a frame's time stamp past the priming
    // samples it drops, so every frame's stamp is where its first kept sample lies.
    d.codec->pkt_timebase = track->time_base;
    // Decoders that can mix down do it themselves; the resampler brings the others down.
    if (track->codecpar->ch_layout.nb_channels > options.maxChannels)
        av_opt_set (d.codec, "downmix", "stereo", AV_OPT_SEARCH_CHILDREN);
    if (av.avcodec_open2 (d.codec, codec, nullptr) < 0)
        return Opened::failed;
    if (d.codec->ch_layout.nb_channels <= 0 || d.codec->sample_rate <= 0)
        return Opened::failed;

    d.packet = av_packet_alloc();
    d.frame = av.av_frame_alloc();
    return d.packet != nullptr && d.frame != nullptr ? Opened::audio : Opened::failed;
}

juce::int64 FfmpegAudioFormatReader::lengthOfAudio()
{
    // Rescaled in integers: through seconds in a double, an exact length may come out one
    // sample short.
    auto& d = *decoder;
    const AVRational perSample { 1, d.codec->sample_rate };
    const auto* audio = d.format->streams[d.audioTrack];
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
    {
        // The MPEG audio demuxer counts the encoder's priming samples, which the decoder
        // drops, and tells them as the start time.
        auto duration = audio->duration;
        if (std::strcmp (d.format->iformat->name, "mp3") == 0 && audio->start_time != AV_NOPTS_VALUE && audio->start_time > 0)
            duration -= juce::jmin (duration - 1, audio->start_time);
        return av_rescale_q (duration, audio->time_base, perSample);
    }
    if (d.videoTrack >= 0)
    {
        const auto* video = d.format->streams[d.videoTrack];
        if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
            return av_rescale_q (video->duration, video->time_base, perSample);
    }
    if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        return av_rescale (d.format->duration, d.codec->sample_rate, AV_TIME_BASE);
    // The demuxer is opened afresh for reading (findOrigin), so the search may move it.
    const auto endMs = lastPacketEndMs (d.audioTrack, audioEndSearchFraction);
    return av_rescale (endMs, d.codec->sample_rate, 1000);
}

juce::int64 FfmpegAudioFormatReader::lengthOfSilence()
{
    auto& d = *decoder;
    const auto rate = static_cast<juce::int64> (silentSampleRate);
    if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
    {
        auto length = av_rescale (d.format->duration, rate, AV_TIME_BASE);
        if (d.videoTrack >= 0)
        {
            const auto* video = d.format->streams[d.videoTrack];
            auto frameRate = av_q2d (video->avg_frame_rate);
            if (! (frameRate > 0.0))
                frameRate = av_q2d (video->r_frame_rate);
            // The last frame starts one frame before the container's end.
            if (frameRate > 0.0)
                length -= std::llround (silentSampleRate / frameRate);
        }
        return length;
    }
    if (d.videoTrack < 0)
        return 0;
    return std::llround (static_cast<double> (lastPacketEndMs (d.videoTrack, 0.0)) / 1000.0 * silentSampleRate);
}

juce::int64 FfmpegAudioFormatReader::lastPacketEndMs (int streamIndex, double fromFraction)
{
    auto& av = *AvWrapper::getInstance();
    auto& d = *decoder;
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        d.format->streams[i]->discard = static_cast<int> (i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (fromFraction > 0.0)
    {
        const auto size = avio_size (d.format->pb);
        if (size <= 0)
            return 0;
        if (av.av_seek_frame (d.format, streamIndex, static_cast<int64_t> (static_cast<double> (size) * fromFraction), AVSEEK_FLAG_BYTE) < 0)
            return 0;
    }
    auto* packet = av_packet_alloc();
    if (packet == nullptr)
        return 0;
    int64_t end = AV_NOPTS_VALUE;
    while (av.av_read_frame (d.format, packet) >= 0)
    {
        if (packet->stream_index == streamIndex && packet->pts != AV_NOPTS_VALUE)
            end = packet->pts + juce::jmax<int64_t> (0, packet->duration);
        av_packet_unref (packet);
    }
    av_packet_free (&packet);
    if (end == AV_NOPTS_VALUE)
        return 0;
    // Measured from the stream's start, which need not be 0 (MPEG streams).
    const auto* stream = d.format->streams[streamIndex];
    if (stream->start_time != AV_NOPTS_VALUE)
        end -= stream->start_time;
    return juce::jmax<juce::int64> (0, av_rescale_q (end, stream->time_base, AVRational { 1, 1000 }));
}

bool FfmpegAudioFormatReader::findOrigin()
{
    // Sample 0 is the first sample a read from the start delivers; its stamp is the origin
    // that turns the stamps of frames found after a seek into sample positions (MP3 and
    // others keep the priming samples in their stamps). The decoder is then opened afresh.
    origin = 0;
    decodePosition = unknownPosition;
    juce::int64 stamp = 0;
    if (decodeNextFrame (stamp) > 0)
        origin = stamp;
    decoder.reset();
    decodePosition = 0;
    return dataReader.reset() == media::ok && openDecoder() == Opened::audio;
}

bool FfmpegAudioFormatReader::seekTo (juce::int64 position)
{
    ++seeks;
    cacheFrames = 0;
    endReached = false;
    decoder->draining = false;
    auto& av = *AvWrapper::getInstance();
    auto* track = decoder->format->streams[decoder->audioTrack];
    // Enough decoded ahead of the target for the overlap of the frames before it, the bit
    // reservoir of MP3 and what the codec itself asks for (Opus).
    const auto preroll = juce::jmax<juce::int64> (seekPreroll, track->codecpar->seek_preroll + 2 * juce::jmax (0, track->codecpar->frame_size));
    const auto from = juce::jmax<juce::int64> (0, position - preroll);
    const auto timestamp = av_rescale_q (from + origin, AVRational { 1, static_cast<int> (sampleRate) }, track->time_base);
    if (from == 0)
    {
        // Back at the start the demuxer and decoder are opened afresh, so the encoder's priming
        // samples are dropped exactly as on the first read; a flushed decoder would play them.
        decoder.reset();
        if (dataReader.reset() != media::ok || openDecoder() != Opened::audio)
        {
            decoder.reset();
            sampleRate = 0;
            return false;
        }
    }
    else
    {
        if (av.av_seek_frame (decoder->format, decoder->audioTrack, timestamp, AVSEEK_FLAG_BACKWARD) < 0
            && av.av_seek_frame (decoder->format, decoder->audioTrack, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            juce::Logger::outputDebugString ("Audio Seek Failed; decoded audio may be corrupt");
        // Decoding goes on from wherever the demuxer landed; the frames' stamps tell where.
        av.avcodec_flush_buffers (decoder->codec);
    }
    // Only a frame with a time stamp says where decoding stands after the jump.
    decodePosition = from == 0 ? 0 : unknownPosition;
    nextPosition = position;
    return true;
}

int FfmpegAudioFormatReader::decodeNextFrame (juce::int64& framePosition)
{
    auto& av = *AvWrapper::getInstance();
    auto& d = *decoder;
    const int channels = static_cast<int> (numChannels);
    for (int fruitless = 0; fruitless < maxFruitlessReads; ++fruitless)
    {
        const int received = avcodec_receive_frame (d.codec, d.frame);
        if (received == 0)
        {
            int frames = 0;
            if (d.prepareResampler (*d.frame, channels))
            {
                const auto** in = const_cast<const uint8_t**> (reinterpret_cast<uint8_t* const*> (d.frame->extended_data));
                auto* out = reinterpret_cast<uint8_t*> (decodeOut);
                frames = swr_convert (d.resampler, &out, maxFrameSamples, in, d.frame->nb_samples);
            }
            // Once decoding stands somewhere known, frames follow each other sample for
            // sample: stamps in a coarse time base (Matroska's milliseconds) would place them
            // tens of samples off. Only after a jump does a stamp say where decoding is.
            const auto pts = d.frame->best_effort_timestamp;
            if (decodePosition != unknownPosition)
                framePosition = decodePosition;
            else if (pts != AV_NOPTS_VALUE)
                framePosition = av_rescale_q (pts, d.format->streams[d.audioTrack]->time_base, AVRational { 1, d.codec->sample_rate }) - origin;
            else
                framePosition = unknownPosition;
            av_frame_unref (d.frame);
            // A frame without a stamp right after a jump lies nowhere known: pre-roll only.
            if (frames > 0 && framePosition != unknownPosition)
            {
                decodePosition = framePosition + frames;
                return frames;
            }
            continue;
        }
        if (received != AVERROR (EAGAIN) || d.draining)
            return 0;

        if (av.av_read_frame (d.format, d.packet) < 0)
        {
            // End of the file: let the decoder give out what it still holds.
            d.draining = true;
            avcodec_send_packet (d.codec, nullptr);
            continue;
        }
        if (d.packet->stream_index == d.audioTrack)
            avcodec_send_packet (d.codec, d.packet);
        av_packet_unref (d.packet);
    }
    return 0;
}

void FfmpegAudioFormatReader::deliver (const std::int16_t* frames, int count, int* const* dest, int numDest, int destOffset)
{
    if (count <= 0)
        return;
    float* rows[9] {};
    for (int c = 0; c < juce::jmin (numDest, 8); ++c)
        rows[c] = dest[c] != nullptr ? reinterpret_cast<float*> (dest[c]) + destOffset : scratch;
    zelp::int16ToFloatChannels (rows, frames, static_cast<int> (numChannels), count);
}

bool FfmpegAudioFormatReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    using vorx::clearDestination;
    if (silent)
    {
        clearDestination (dest, numDest, destOffset, numSamples);
        return true;
    }
    if (decoder == nullptr || sampleRate <= 0)
    {
        clearDestination (dest, numDest, destOffset, numSamples);
        return false;
    }
    int lead = 0;
    if (start < 0)
    {
        lead = static_cast<int> (juce::jmin<juce::int64> (numSamples, -start));
        start = 0;
    }
    const int span = static_cast<int> (juce::jlimit<juce::int64> (0, numSamples - lead, lengthInSamples - start));
    clearDestination (dest, numDest, destOffset, lead);
    clearDestination (dest, numDest, destOffset + lead + span, numSamples - lead - span);
    if (span == 0)
        return true;

    const int channels = static_cast<int> (numChannels);
    int produced = 0;
    if (start != nextPosition || (cacheFrames > 0 && cacheStart != start))
    {
        if (! seekTo (start))
        {
            clearDestination (dest, numDest, destOffset + lead, span);
            return false;
        }
    }
    else if (cacheFrames > 0)
    {
        const int n = static_cast<int> (juce::jmin<juce::int64> (cacheFrames, span));
        deliver (cache, n, dest, numDest, destOffset + lead);
        zelp::moveInt16 (cache, cache + n * channels, static_cast<int> ((cacheFrames - n) * channels));
        cacheFrames -= n;
        cacheStart += n;
        produced = n;
    }

    while (produced < span && ! endReached)
    {
        juce::int64 framePosition = 0;
        const int frames = decodeNextFrame (framePosition);
        if (frames <= 0)
        {
            endReached = true;
            break;
        }
        // Drop what lies before the sample wanted next (pre-roll after a seek).
        const auto wanted = start + produced;
        const int skip = static_cast<int> (juce::jlimit<juce::int64> (0, frames, wanted - framePosition));
        const int usable = frames - skip;
        if (usable <= 0)
            continue;
        const std::int16_t* from = decodeOut + skip * channels;
        const int n = juce::jmin (usable, span - produced);
        deliver (from, n, dest, numDest, destOffset + lead + produced);
        produced += n;
        if (n < usable)
        {
            cacheFrames = usable - n;
            cacheStart = start + produced;
            zelp::copyInt16 (cache, from + n * channels, static_cast<int> (cacheFrames * channels));
        }
    }
    clearDestination (dest, numDest, destOffset + lead + produced, span - produced);
    // Past the end of what decodes, reading on stays silent without seeking back.
    nextPosition = start + (endReached ? span : produced);
    // A media that ends before its declared length is still read whole.
    return produced == span || dataReader.position() >= dataReader.size();
}
} // namespace ffmpegutils
