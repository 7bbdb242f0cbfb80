/*
 * Adapts juce::InputStream and juce::OutputStream to calls that answer with an int status. An
 * object starts without a stream; initialise hands it one, the other calls work at that stream's
 * own position, and close, which the destructors also call, lets go of it. Reads, writes and moves
 * tried without a stream return noStream. No position is kept here, so whoever else moves the
 * stream moves the adapter with it.
 */
#include "audio_engine/formats/MediaStreamGlue.h"

namespace media
{
int InputStreamDataReader::initialise (const InputStreamReaderParams* params)
{
    if (params == nullptr)
        return noStream;
    // A null stream lets go of the one held so far, whereas null params leave it in place.
    if (params->stream == nullptr)
    {
        close();
        return noStream;
    }
    stream = params->stream;
    ownsStream = params->ownsStream;
    return ok;
}

int InputStreamDataReader::close()
{
    if (ownsStream)
        delete stream;
    // Both fields are cleared so that a second close, such as the destructor's, has nothing left
    // to delete.
    stream = nullptr;
    ownsStream = false;
    return ok;
}

int InputStreamDataReader::reset()
{
    if (stream == nullptr)
        return noStream;
    return stream->setPosition (0) ? ok : failure;
}

int InputStreamDataReader::read (void* buffer, std::int64_t& size)
{
    if (stream == nullptr || buffer == nullptr)
        return noStream;
    const auto before = stream->getPosition();
    const auto wanted = size;
    // JUCE reads take an int count, so the wanted size is clamped to 0 up to the int maximum.
    size = stream->read (buffer, static_cast<int> (juce::jlimit<std::int64_t> (0, std::numeric_limits<int>::max(), wanted)));
    // A short read counts as the end only if it began there: of 100 bytes, 50 asked for at 80 give
    // 20 and ok, and the next call gives 0 and endOfStream.
    if (size < wanted && before >= stream->getTotalLength())
        return endOfStream;
    return ok;
}

int InputStreamDataReader::move (std::int64_t offset)
{
    if (stream == nullptr)
        return noStream;
    return stream->setPosition (stream->getPosition() + offset) ? ok : failure;
}

int InputStreamDataReader::peek (void* buffer, std::int64_t& size, std::int64_t offset)
{
    if (stream == nullptr || buffer == nullptr)
        return noStream;
    const auto home = stream->getPosition();
    if (! stream->setPosition (home + offset))
        return failure;
    const int result = read (buffer, size);
    // The position is restored whatever read returned, endOfStream included.
    if (! stream->setPosition (home))
        return failure;
    return result;
}

int InputStreamDataReader::setPosition (std::int64_t target)
{
    if (stream == nullptr)
        return noStream;
    // Going back rewinds to 0 first, so the offset passed to move is the target itself.
    if (target < stream->getPosition())
    {
        if (! stream->setPosition (0))
            return failure;
        return move (target);
    }
    return move (target - stream->getPosition());
}

int InputStreamDataReader::setPosition (double fraction)
{
    if (stream == nullptr)
        return noStream;
    return stream->setPosition (static_cast<std::int64_t> (static_cast<double> (stream->getTotalLength()) * fraction)) ? ok : failure;
}

int OutputStreamDataWriter::initialise (const OutputStreamWriterParams* params)
{
    if (params == nullptr)
        return noStream;
    if (params->stream == nullptr)
    {
        close();
        return noStream;
    }
    stream = params->stream;
    ownsStream = params->ownsStream;
    return ok;
}

int OutputStreamDataWriter::close()
{
    // Flushed even when not owned, because the stream may live on with its owner.
    if (stream != nullptr)
        stream->flush();
    if (ownsStream)
        delete stream;
    stream = nullptr;
    ownsStream = false;
    return ok;
}

int OutputStreamDataWriter::reset()
{
    if (stream == nullptr)
        return noStream;
    return stream->setPosition (0) ? ok : failure;
}

int OutputStreamDataWriter::write (const void* buffer, std::int64_t size)
{
    if (stream == nullptr || buffer == nullptr)
        return noStream;
    return stream->write (buffer, static_cast<size_t> (size)) ? ok : failure;
}

int OutputStreamDataWriter::setPosition (std::uint32_t low, const std::uint32_t* high, int origin)
{
    if (stream == nullptr)
        return noStream;
    // A low of 5 with a high of 1 gives 4294967301; a null high counts as 0.
    const auto offset = static_cast<std::int64_t> (low) + (high != nullptr ? (static_cast<std::int64_t> (*high) << 32) : 0);
    std::int64_t target;
    switch (origin)
    {
        case 0: target = offset; break;
        case 1: target = stream->getPosition() + offset; break;
        case 2: target = stream->getPosition() - offset; break;
        default: return failure;
    }
    return stream->setPosition (target) ? ok : failure;
}

void OutputStreamDataWriter::position (std::uint32_t& low, std::uint32_t& high) const
{
    const auto p = stream != nullptr ? static_cast<std::uint64_t> (stream->getPosition()) : 0u;
    low = static_cast<std::uint32_t> (p & 0xffffffffu);
    high = static_cast<std::uint32_t> (p >> 32);
}
} // namespace media
