#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace media
{
/** Status codes of the stream glue, as the decoding back end expects them. */
enum Status : int
{
    ok = 0,
    noStream = -995,
    failure = -999,
    endOfStream = -895
};

struct InputStreamReaderParams
{
    juce::InputStream* stream = nullptr;
    bool ownsStream = false;
};

struct OutputStreamWriterParams
{
    juce::OutputStream* stream = nullptr;
    bool ownsStream = false;
};

/** Lets the demultiplexer read a juce::InputStream. Used by one thread at a time. */
class InputStreamDataReader
{
public:
    ~InputStreamDataReader() { close(); }

    int initialise (const InputStreamReaderParams* params);
    int close();
    int reset();
    /** Reads up to size bytes; size becomes the count read. */
    int read (void* buffer, std::int64_t& size);
    int move (std::int64_t offset);
    /** Reads at current + offset and returns to where it was. */
    int peek (void* buffer, std::int64_t& size, std::int64_t offset);
    std::int64_t position() const { return stream != nullptr ? stream->getPosition() : 0; }
    std::int64_t size() const { return stream != nullptr ? stream->getTotalLength() : 0; }
    int setPosition (std::int64_t target);
    int setPosition (double fraction);

private:
    juce::InputStream* stream = nullptr;
    bool ownsStream = false;
};

/** Lets a muxer or encoder write to a juce::OutputStream. Used by one thread at a time. */
class OutputStreamDataWriter
{
public:
    ~OutputStreamDataWriter() { close(); }

    int initialise (const OutputStreamWriterParams* params);
    int close();
    int reset();
    int write (const void* buffer, std::int64_t size);
    /** origin 0: from the start; 1: forward from here; 2: backward from here. */
    int setPosition (std::uint32_t low, const std::uint32_t* high, int origin);
    void position (std::uint32_t& low, std::uint32_t& high) const;

private:
    juce::OutputStream* stream = nullptr;
    bool ownsStream = false;
};
} // namespace media
