#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace vorx
{
/** Which stretch of a reader to store, and where (readFromReader). */
struct BufferReadRequest
{
    std::int64_t readerStart = 0;
    bool useLeft = true;
    bool useRight = true;
    int destStart = 0;
    int count = 0;
};

/** Which stretch of one row to hand out as floats (copyToBuffer). */
struct BufferCopyRequest
{
    int sourceChannel = 0;
    int sourceStart = 0;
    int destChannel = 0;
    int destStart = 0;
    int count = 0;
};

/** In-memory sample storage of the media cache and sample memory. */
class IBuffer
{
public:
    virtual int getNumChannels() const = 0;
    virtual int getNumSamples() const = 0;
    virtual bool readFromReader (juce::AudioFormatReader& reader, const BufferReadRequest& request) = 0;
    virtual void copyToBuffer (const BufferCopyRequest& request, juce::AudioBuffer<float>& destination) const = 0;

protected:
    ~IBuffer() = default;
};

/** Samples of type T in one 32-byte-aligned block, channel after channel, each row padded
    to a multiple of 32 bytes. The block comes from the cached memory pool when fromPool is
    0 or more and the pool has one, else from zelp's aligned heap; when neither can give it
    the buffer is empty (0 x 0) and callers check getNumSamples().

    Takes no lock: a loading thread fills ranges that its owner declares filled before
    any other thread reads them.
*/
template <typename T>
class AudioBuffer : public IBuffer
{
public:
    static constexpr int maxChannels = 32;

    AudioBuffer (int numChannels, int numSamples, int fromPool);
    virtual ~AudioBuffer();

    AudioBuffer (const AudioBuffer&) = delete;
    AudioBuffer& operator= (const AudioBuffer&) = delete;

    int getNumChannels() const override { return numChannels; }
    int getNumSamples() const override { return numSamples; }
    std::size_t getRowBytes() const noexcept { return rowBytes; }
    bool isFromPool() const noexcept { return fromPool >= 0; }
    T* getChannel (int c) const noexcept { return channels[c]; }

    /** Row length in bytes: numSamples x sizeof (T) rounded up to 32. */
    static std::size_t rowBytesFor (int numSamples) noexcept { return (static_cast<std::size_t> (numSamples) * sizeof (T) + 31) & ~std::size_t { 31 }; }

protected:
    AudioBuffer() = default;
    void allocate (int numChannels, int numSamples, int fromPool);
    void freeBlock();
    void pointChannels();

    int numChannels = 0;
    int numSamples = 0;
    std::size_t rowBytes = 0;
    std::size_t totalBytes = 0;
    std::uint8_t* data = nullptr;
    T* channels[maxChannels] {};
    int fromPool = -1;
};

/** The 16-bit member: halves the memory of decoded audio, converts to and from the float
    buffers of JUCE on the way in and out. */
class CachedAudioSampleBuffer : public AudioBuffer<std::int16_t>
{
public:
    CachedAudioSampleBuffer (int numChannels, int numSamples, int fromPool);
    /** Over existing rows; owns nothing. */
    CachedAudioSampleBuffer (std::int16_t* const* rows, int numChannels, int numSamples);
    ~CachedAudioSampleBuffer() override;

    bool readFromReader (juce::AudioFormatReader& reader, const BufferReadRequest& request) override;
    void copyToBuffer (const BufferCopyRequest& request, juce::AudioBuffer<float>& destination) const override;

    /** Always on the aligned heap; only for buffers made with fromPool -1. */
    void setSize (int numChannels, int numSamples, bool keepExisting, bool clearExtra, bool avoidReallocating);
    void writeFloatSamples (const juce::AudioBuffer<float>& source, int destStart, int count, int sourceStart);
    void renderFromSource (juce::PositionableAudioSource& source, int destStart, int count, std::int64_t sourcePosition);

    /** -1.0 maps to -32768 and 1.0 to 32767; beyond them it saturates. */
    static std::int16_t toInt16 (float x) noexcept;

private:
    bool ownsBlock = true;
};
} // namespace vorx
