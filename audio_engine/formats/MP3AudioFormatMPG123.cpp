#include "audio_engine/formats/MP3AudioFormatMPG123.h"

#include "effects/zelp/Primitives.h"

#include <mpg123.h>

#include <map>
#include <mutex>

namespace vorx
{
namespace
{
    const char* const mp3FormatName = "vorx MP3 file (mpg123)";

    /** Streams by id, and the count of live readers that keeps the library initialised.
        Readers are made and deleted on several threads, so a mutex guards both. */
    struct StreamRegistry
    {
        std::mutex lock;
        std::map<int, juce::InputStream*> streams;
        int liveReaders = 0;

        static StreamRegistry& get()
        {
            static StreamRegistry registry;
            return registry;
        }

        int add (juce::InputStream* stream)
        {
            std::lock_guard<std::mutex> g (lock);
            int id = 0;
            while (streams.count (id) > 0)
                ++id;
            streams[id] = stream;
            return id;
        }

        void remove (int id)
        {
            std::lock_guard<std::mutex> g (lock);
            streams.erase (id);
        }

        juce::InputStream* find (int id)
        {
            std::lock_guard<std::mutex> g (lock);
            auto it = streams.find (id);
            return it != streams.end() ? it->second : nullptr;
        }
    };

    mpg123_ssize_t readStream (int id, void* buffer, size_t bytes)
    {
        auto* stream = StreamRegistry::get().find (id);
        if (stream == nullptr)
            return 0;
        return stream->read (buffer, static_cast<int> (juce::jmin<size_t> (bytes, static_cast<size_t> (std::numeric_limits<int>::max()))));
    }

    off_t seekStream (int id, off_t offset, int whence)
    {
        auto* stream = StreamRegistry::get().find (id);
        if (stream == nullptr)
            return -1;
        juce::int64 target;
        switch (whence)
        {
            case SEEK_SET: target = offset; break;
            case SEEK_CUR: target = stream->getPosition() + offset; break;
            case SEEK_END: target = stream->getTotalLength() + offset; break;
            default: return -1;
        }
        if (! stream->setPosition (target))
            return -1;
        return static_cast<off_t> (stream->getPosition());
    }

    /** 0 and other negative codes pass; -1 and positive codes fail. The diagnostic is not shown. */
    bool check (int code) { return code == MPG123_OK || (code < 0 && code != MPG123_ERR); }
} // namespace

MP3AudioFormatMPG123::MP3AudioFormatMPG123() : juce::AudioFormat (mp3FormatName, ".mp3") {}

juce::AudioFormatReader* MP3AudioFormatMPG123::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<Mpg123MP3Reader> (stream);
    if (reader->sampleRate > 0 && reader->lengthInSamples > 0 && reader->numChannels > 0)
        return reader.release();
    if (! deleteStreamIfOpeningFails)
        reader->detachStream();
    return nullptr;
}

Mpg123MP3Reader::Mpg123MP3Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, mp3FormatName)
{
    bitsPerSample = 16;
    usesFloatingPointData = true;
    sampleRate = 0;
    numChannels = 0;
    readGranularity = 4096;
    streamId = StreamRegistry::get().add (stream);

    {
        auto& registry = StreamRegistry::get();
        std::lock_guard<std::mutex> g (registry.lock);
        if (registry.liveReaders == 0)
            check (mpg123_init());
        ++registry.liveReaders;
        libraryCounted = true;
    }

    int error = MPG123_OK;
    handle = mpg123_new (nullptr, &error);
    // Going on without a handle would only crash later: the reader stays invalid.
    if (handle == nullptr || ! check (error))
        return;
    if (! check (mpg123_replace_reader (handle, readStream, seekStream)))
        return;
    check (mpg123_param (handle, MPG123_VERBOSE, 0, 0));
    // Gapless: the encoder delay and padding that the file's LAME/Info tag states are cut
    // off, so sample 0 is the first sample that was encoded and a loop has no gap at its
    // end. The library's lengths and seek positions then count those samples only.
    check (mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_GAPLESS, 0));
    check (mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0));
    check (mpg123_param (handle, MPG123_RESYNC_LIMIT, 8192, 0));

    // Always 16-bit output, whatever the stream's rate and channel count.
    mpg123_format_none (handle);
    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);
    for (size_t i = 0; i < numRates; ++i)
        mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    const auto streamStart = stream != nullptr ? stream->getPosition() : 0;
    if (! openDecoder())
        return;
    auto length = mpg123_length (handle);
    if (length <= 0 && stream != nullptr)
    {
        // A tag whose delay and padding leave no music cannot be believed: read every
        // decoded frame, as for a file without the tag. The library reads on from where
        // the stream stands, so the reopen starts where the first opening did.
        mpg123_close (handle);
        check (mpg123_param (handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0));
        if (! stream->setPosition (streamStart) || ! openDecoder())
            return;
        length = mpg123_length (handle);
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (! check (mpg123_getformat (handle, &rate, &channels, &encoding)) || channels <= 0 || channels > 8)
        return;
    numChannels = static_cast<unsigned int> (channels);
    lengthInSamples = juce::jmax<juce::int64> (0, length);

    auto seekResult = mpg123_seek (handle, 0, SEEK_SET);
    if (seekResult != 0)
        return;
    sampleRate = static_cast<double> (rate);
}

bool Mpg123MP3Reader::openDecoder()
{
    if (! check (mpg123_open_fd (handle, streamId)))
        return false;
    // The scan counts the frames really there, so a tag that claims more cannot stretch the length.
    check (mpg123_scan (handle));
    return true;
}

Mpg123MP3Reader::~Mpg123MP3Reader()
{
    if (handle != nullptr)
    {
        mpg123_close (handle);
        mpg123_delete (handle);
    }
    zelp::free (decodeBuffer);
    zelp::free (scratchRow);
    if (libraryCounted)
    {
        auto& registry = StreamRegistry::get();
        std::lock_guard<std::mutex> g (registry.lock);
        if (--registry.liveReaders == 0)
            mpg123_exit();
    }
    StreamRegistry::get().remove (streamId);
}

bool Mpg123MP3Reader::ensureDecodeCapacity (int frames)
{
    if (frames <= decodeCapacity)
        return true;
    zelp::free (decodeBuffer);
    zelp::free (scratchRow);
    decodeBuffer = zelp::allocInt16 (frames * static_cast<int> (juce::jmax (1u, numChannels)), 32);
    scratchRow = zelp::allocFloats (frames, 32);
    decodeCapacity = decodeBuffer != nullptr && scratchRow != nullptr ? frames : 0;
    return decodeCapacity > 0;
}

void Mpg123MP3Reader::convert (int* const* dest, int numDest, int destOffset, int frames)
{
    if (frames <= 0)
        return;
    // Rows for every destination; channels the caller did not ask for land in scratch.
    float* rows[9] {};
    int used = 0;
    for (int c = 0; c < juce::jmin (numDest, 8); ++c)
        rows[used++] = dest[c] != nullptr ? reinterpret_cast<float*> (dest[c]) + destOffset : scratchRow;
    zelp::int16ToFloatChannels (rows, decodeBuffer, static_cast<int> (numChannels), frames);
}

bool Mpg123MP3Reader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    if (handle == nullptr || sampleRate <= 0)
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
    const int trail = numSamples - lead - span;
    clearDestination (dest, numDest, destOffset, lead);

    continuous = continuous && lastEnd == start;
    int decoded = 0;
    if (span > 0 && ! ensureDecodeCapacity (span))
    {
        clearDestination (dest, numDest, destOffset + lead, span);
        decoded = span;
    }

    while (decoded < span)
    {
        const auto position = start + decoded;
        if (! continuous)
        {
            const auto reached = mpg123_seek (handle, static_cast<off_t> (position), SEEK_SET);
            if (reached < 0 || reached != position)
            {
                clearDestination (dest, numDest, destOffset + lead + decoded, span - decoded);
                break;
            }
        }
        const int channels = static_cast<int> (numChannels);
        const int remaining = span - decoded;
        size_t bytes = 0;
        const int code = mpg123_read (handle, reinterpret_cast<unsigned char*> (decodeBuffer), static_cast<size_t> (remaining * channels * 2), &bytes);
        int frames = static_cast<int> (bytes / static_cast<size_t> (channels * 2));

        if (code == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int newChannels = 0, encoding = 0;
            check (mpg123_getformat (handle, &rate, &newChannels, &encoding));
            continuous = true;
            lastEnd = position + frames;
            convert (dest, numDest, destOffset + lead + decoded, frames);
            decoded += frames;
            if (newChannels != channels)
            {
                // A mid-stream change of layout ends the read; what it left undecoded is silent.
                clearDestination (dest, numDest, destOffset + lead + decoded, span - decoded);
                break;
            }
            continue;
        }

        const bool ended = code == MPG123_DONE || code == MPG123_ERR || code == MPG123_OUT_OF_SYNC || code == MPG123_RESYNC_FAIL;
        continuous = ! ended && code == MPG123_OK;
        lastEnd = position + frames;
        convert (dest, numDest, destOffset + lead + decoded, frames);
        decoded += frames;
        // The decoder ended or delivered nothing: the rest plays silent, and the read never spins.
        if (ended || frames == 0)
        {
            clearDestination (dest, numDest, destOffset + lead + decoded, span - decoded);
            continuous = false;
            break;
        }
    }
    clearDestination (dest, numDest, destOffset + lead + span, trail);
    return true;
}
} // namespace vorx
