#include "audio_engine/formats/SeekableUMCAudioFormat.h"

#include "audio_engine/ffmpegutils/FfmpegInputPolicy.h"

#include "audio_engine/readers/AudioFormatReaderDecorator.h"
#include "effects/zelp/Primitives.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace media
{
namespace
{
    const char* const umcFormatName = "Seekable UMC file";
    constexpr int ioBufferBytes = 32768;
    // Frames decoded before a seek target so the decoder's overlap is settled there.
    constexpr juce::int64 seekPreroll = 4096;
    // A demuxer that delivers nothing usable this often in a row is treated as ended.
    constexpr int maxFruitlessReads = 1000;

    int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        auto* reader = static_cast<InputStreamDataReader*> (opaque);
        std::int64_t count = size;
        const int status = reader->read (buffer, count);
        if (count <= 0)
            return status == endOfStream || status == ok ? AVERROR_EOF : AVERROR (EIO);
        return static_cast<int> (count);
    }

    int interruptWhenStopped (void* opaque)
    {
        const auto& shouldStop = *static_cast<const std::function<bool()>*> (opaque);
        return shouldStop != nullptr && shouldStop() ? 1 : 0;
    }

    int64_t seekPacket (void* opaque, int64_t offset, int whence)
    {
        auto* reader = static_cast<InputStreamDataReader*> (opaque);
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
        return reader->setPosition (target) == ok ? reader->position() : -1;
    }
} // namespace

struct SeekableUMCReader::Decoder
{
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int audioTrack = -1;
    bool draining = false;

    ~Decoder()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        swr_free (&resampler);
        avcodec_free_context (&codec);
        if (format != nullptr)
            avformat_close_input (&format);
        if (io != nullptr)
        {
            av_freep (&io->buffer);
            avio_context_free (&io);
        }
    }
};

// Six empty entries after the real ones: a file without an extension counts as one this
// format may read.
SeekableUMCAudioFormat::SeekableUMCAudioFormat()
    : juce::AudioFormat (umcFormatName, juce::StringArray { ".aac", ".m4a", ".mp4", "", "", "", "", "", "" })
{
}

juce::AudioFormat* createSeekableUMCAudioFormat()
{
    return new SeekableUMCAudioFormat();
}

juce::AudioFormatReader* SeekableUMCAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<SeekableUMCReader> (stream);
    if (reader->sampleRate > 0 && reader->lengthInSamples > 0)
        return reader.release();
    if (! deleteStreamIfOpeningFails)
        reader->detachStream();
    return nullptr;
}

SeekableUMCReader::SeekableUMCReader (juce::InputStream* stream) : SeekableUMCReader (stream, umcFormatName) {}

SeekableUMCReader::SeekableUMCReader (juce::InputStream* stream, const juce::String& formatName, std::function<bool()> stop)
    : juce::AudioFormatReader (stream, formatName), shouldStop (std::move (stop))
{
    sampleRate = 0;
    numChannels = 0;
    bitsPerSample = 16;
    usesFloatingPointData = true;

    const InputStreamReaderParams params { stream, false };
    if (dataReader.initialise (&params) != ok)
        return;

    if (! openDecoder())
        return;
    const int channels = decoder->codec->ch_layout.nb_channels;
    const int rate = decoder->codec->sample_rate;
    auto* track = decoder->format->streams[decoder->audioTrack];
    // Rescaled in integers: through seconds in a double, an exact length may come out one
    // sample short.
    juce::int64 length = 0;
    if (track->duration != AV_NOPTS_VALUE && track->duration > 0)
        length = av_rescale_q (track->duration, track->time_base, AVRational { 1, rate });
    else if (decoder->format->duration != AV_NOPTS_VALUE && decoder->format->duration > 0)
        length = av_rescale (decoder->format->duration, rate, AV_TIME_BASE);

    cache = zelp::allocInt16 (maxFrameSamples * channels, 32);
    scratch = zelp::allocFloats (maxFrameSamples, 32);
    decodeOut = zelp::allocInt16 (maxFrameSamples * channels, 32);
    if (cache == nullptr || scratch == nullptr || decodeOut == nullptr)
        return;
    zelp::zeroInt16 (decodeOut, maxFrameSamples * channels);

    numChannels = static_cast<unsigned int> (channels);
    lengthInSamples = length;
    sampleRate = rate;
    if (! findOrigin() || (shouldStop != nullptr && shouldStop()))
        sampleRate = 0;
}

bool SeekableUMCReader::findOrigin()
{
    // Sample 0 is the first sample a read from the start delivers; its stamp is the origin
    // that turns the stamps of frames found after a seek into sample positions (MP3 and
    // others keep the priming samples in their stamps). The decoder is then opened afresh.
    origin = 0;
    juce::int64 stamp = 0;
    if (decodeNextFrame (stamp) > 0 && stamp != unknownPosition)
        origin = stamp;
    decoder.reset();
    decodePosition = 0;
    return dataReader.reset() == ok && openDecoder();
}

bool SeekableUMCReader::openDecoder()
{
    decoder = std::make_unique<Decoder>();
    // A media whose transfer was cut while it opened is not what it declares.
    if (shouldStop != nullptr && shouldStop())
        return false;
    auto* ioBuffer = static_cast<unsigned char*> (av_malloc (ioBufferBytes));
    decoder->io = avio_alloc_context (ioBuffer, ioBufferBytes, 0, &dataReader, readPacket, nullptr, seekPacket);
    if (decoder->io == nullptr)
    {
        av_free (ioBuffer);
        return false;
    }
    // The stop is a member, so it outlives the demuxer that asks it.
    if (ffmpegutils::openOwnInput (decoder->format, decoder->io, interruptWhenStopped, const_cast<std::function<bool()>*> (&shouldStop)) < 0)
        return false;
    if (avformat_find_stream_info (decoder->format, nullptr) < 0)
        return false;

    const AVCodec* codec = nullptr;
    decoder->audioTrack = av_find_best_stream (decoder->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (decoder->audioTrack < 0 || codec == nullptr)
        return false;
    for (unsigned i = 0; i < decoder->format->nb_streams; ++i)
        decoder->format->streams[i]->discard = static_cast<int> (i) == decoder->audioTrack ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    auto* track = decoder->format->streams[decoder->audioTrack];
    decoder->codec = avcodec_alloc_context3 (codec);
    if (decoder->codec == nullptr || avcodec_parameters_to_context (decoder->codec, track->codecpar) < 0)
        return false;
    // With the packets' time base the decoder moves a frame's time stamp past the priming
    // samples it drops, so every frame's stamp is where its first kept sample lies.
    decoder->codec->pkt_timebase = track->time_base;
    if (avcodec_open2 (decoder->codec, codec, nullptr) < 0)
        return false;

    const int channels = decoder->codec->ch_layout.nb_channels;
    const int rate = decoder->codec->sample_rate;
    if (channels <= 0 || channels > 8 || rate <= 0)
        return false;

    if (swr_alloc_set_opts2 (&decoder->resampler, &decoder->codec->ch_layout, AV_SAMPLE_FMT_S16, rate,
                             &decoder->codec->ch_layout, decoder->codec->sample_fmt, rate, 0, nullptr) < 0
        || swr_init (decoder->resampler) < 0)
        return false;

    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    return decoder->packet != nullptr && decoder->frame != nullptr;
}

SeekableUMCReader::~SeekableUMCReader()
{
    decoder.reset();
    dataReader.close();
    zelp::free (cache);
    zelp::free (scratch);
    zelp::free (decodeOut);
}

bool SeekableUMCReader::seekTo (juce::int64 position)
{
    ++seeks;
    cacheFrames = 0;
    endReached = false;
    decoder->draining = false;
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
        if (dataReader.reset() != ok || ! openDecoder())
        {
            decoder.reset();
            sampleRate = 0;
            return false;
        }
    }
    else if (av_seek_frame (decoder->format, decoder->audioTrack, timestamp, AVSEEK_FLAG_BACKWARD) < 0
             && av_seek_frame (decoder->format, decoder->audioTrack, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
    {
        return false;
    }
    else
    {
        avcodec_flush_buffers (decoder->codec);
    }
    // Only a frame with a time stamp says where decoding stands after the jump.
    decodePosition = from == 0 ? 0 : unknownPosition;
    nextPosition = position;
    return true;
}

int SeekableUMCReader::decodeNextFrame (juce::int64& framePosition)
{
    auto& d = *decoder;
    for (int fruitless = 0; fruitless < maxFruitlessReads; ++fruitless)
    {
        const int received = avcodec_receive_frame (d.codec, d.frame);
        if (received == 0)
        {
            const int channels = static_cast<int> (numChannels);
            const int capacity = maxFrameSamples;
            const auto** in = const_cast<const uint8_t**> (reinterpret_cast<uint8_t* const*> (d.frame->extended_data));
            auto* out = reinterpret_cast<uint8_t*> (decodeOut);
            const int frames = swr_convert (d.resampler, &out, juce::jmin (capacity, d.frame->nb_samples), in, d.frame->nb_samples);
            const auto pts = d.frame->best_effort_timestamp;
            const int rate = d.codec->sample_rate;
            if (pts != AV_NOPTS_VALUE)
                framePosition = av_rescale_q (pts, d.format->streams[d.audioTrack]->time_base, AVRational { 1, rate }) - origin;
            else
                framePosition = decodePosition;
            av_frame_unref (d.frame);
            juce::ignoreUnused (channels);
            // A frame without a stamp right after a jump lies nowhere known: pre-roll only.
            if (frames > 0 && framePosition != unknownPosition)
            {
                decodePosition = framePosition + frames;
                return frames;
            }
            continue;
        }
        if (received == AVERROR_EOF)
            return 0;
        if (received != AVERROR (EAGAIN))
            return 0;
        if (d.draining)
            return 0;

        const int read = av_read_frame (d.format, d.packet);
        if (read < 0)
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

void SeekableUMCReader::deliver (const std::int16_t* frames, int count, int* const* dest, int numDest, int destOffset)
{
    if (count <= 0)
        return;
    float* rows[9] {};
    for (int c = 0; c < juce::jmin (numDest, 8); ++c)
        rows[c] = dest[c] != nullptr ? reinterpret_cast<float*> (dest[c]) + destOffset : scratch;
    zelp::int16ToFloatChannels (rows, frames, static_cast<int> (numChannels), count);
}

bool SeekableUMCReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    using vorx::clearDestination;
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
    nextPosition = start + produced;
    return true;
}
} // namespace media
