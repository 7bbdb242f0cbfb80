/*
 * Stores samples in one padded block and converts between 16-bit and float at its edges. The
 * allocation tries the pool, then the aligned heap, and fromPool records which one answered so
 * that freeBlock returns the memory to the right place. The channel pointers are derived from data
 * and rowBytes, so pointChannels has to run after either changes. Audio comes in through
 * readFromReader, writeFloatSamples or renderFromSource and leaves through copyToBuffer.
 */
#include "audio_engine/buffers/SampleBuffers.h"

#include "audio_engine/buffers/CachedMemoryPool.h"
#include "effects/zelp/Primitives.h"

namespace vorx
{
template <typename T>
AudioBuffer<T>::AudioBuffer (int chans, int samples, int pool)
{
    allocate (chans, samples, pool);
}

template <typename T>
AudioBuffer<T>::~AudioBuffer()
{
    freeBlock();
}

template <typename T>
void AudioBuffer<T>::allocate (int chans, int samples, int pool)
{
    numChannels = juce::jlimit (0, maxChannels, chans);
    numSamples = juce::jmax (0, samples);
    // 1000 samples of 16 bits take 2000 bytes, rounded up to 2016, so two channels need 4032
    // bytes.
    rowBytes = rowBytesFor (numSamples);
    totalBytes = rowBytes * static_cast<std::size_t> (numChannels);
    fromPool = pool;
    data = nullptr;

    if (fromPool >= 0 && totalBytes > 0)
        data = static_cast<std::uint8_t*> (CachedMemoryPool::getInstance().allocate (totalBytes));
    if (data == nullptr)
    {
        // Reached when the pool was not asked or had no block. Resetting fromPool matters, because
        // freeBlock would otherwise hand heap memory to the pool.
        fromPool = -1;
        // zelp counts in int; a block beyond that (hours of audio) is refused, never truncated.
        if (totalBytes > 0 && totalBytes <= static_cast<std::size_t> (std::numeric_limits<int>::max()))
            data = static_cast<std::uint8_t*> (zelp::allocBytes (static_cast<int> (totalBytes), 32));
    }
    // With the sizes at zero, pointChannels below sets all the channel pointers to null.
    if (data == nullptr)
        numChannels = numSamples = 0, rowBytes = totalBytes = 0;
    pointChannels();
}

template <typename T>
void AudioBuffer<T>::freeBlock()
{
    if (data == nullptr)
        return;
    if (fromPool >= 0)
        CachedMemoryPool::releaseToCurrentPool (data);
    else
        zelp::free (data);
    data = nullptr;
}

template <typename T>
void AudioBuffer<T>::pointChannels()
{
    for (int c = 0; c < maxChannels; ++c)
        channels[c] = c < numChannels ? reinterpret_cast<T*> (data + rowBytes * static_cast<std::size_t> (c)) : nullptr;
}

// The template's member definitions live in this source file, so a further sample type has to be
// instantiated here before other sources can link against it.
template class AudioBuffer<std::int16_t>;
template class AudioBuffer<float>;
template class AudioBuffer<std::uint8_t>;

CachedAudioSampleBuffer::CachedAudioSampleBuffer (int chans, int samples, int pool) : AudioBuffer<std::int16_t> (chans, samples, pool) {}

CachedAudioSampleBuffer::CachedAudioSampleBuffer (std::int16_t* const* rows, int chans, int samples)
{
    // data stays null because the rows belong to the caller, who must keep them alive as long as
    // this object.
    ownsBlock = false;
    numChannels = juce::jlimit (0, maxChannels, chans);
    numSamples = samples;
    for (int c = 0; c < numChannels; ++c)
        channels[c] = rows[c];
}

CachedAudioSampleBuffer::~CachedAudioSampleBuffer()
{
    // Runs before the base destructor, whose freeBlock does nothing when data is null.
    if (! ownsBlock)
        data = nullptr;
}

// The two halves scale differently so that both ends of the 16-bit range are reached. The cast
// cuts towards zero: 0.5 gives 16383 and -0.5 gives -16384.
std::int16_t CachedAudioSampleBuffer::toInt16 (float x) noexcept
{
    if (x >= 0.0f)
        return x > 1.0f ? std::int16_t { 32767 } : static_cast<std::int16_t> (x * 32767.0f);
    return x < -1.0f ? std::int16_t { -32768 } : static_cast<std::int16_t> (x * 32768.0f);
}

// Reads into temporary 32-bit rows, then converts to 16 bits at destStart. An empty request
// succeeds; a range that does not fit the buffer is refused before anything is read.
bool CachedAudioSampleBuffer::readFromReader (juce::AudioFormatReader& reader, const BufferReadRequest& r)
{
    if (r.count <= 0)
        return true;
    if (numChannels == 0 || r.destStart < 0 || r.destStart + r.count > numSamples)
        return false;

    const bool readerStereo = reader.numChannels >= 2;
    // Equal flags mean both channels, even when both are false. Asking a mono reader for the right
    // channel alone falls back to its only channel.
    const bool both = r.useLeft == r.useRight;
    const bool rightOnly = ! both && r.useRight && readerStereo;
    const bool stereoPair = both && readerStereo && numChannels >= 2;

    std::int32_t* left = zelp::allocInt32 (r.count, 32);
    std::int32_t* right = (stereoPair || rightOnly) ? zelp::allocInt32 (r.count, 32) : nullptr;
    bool ok = left != nullptr && (right != nullptr || ! (stereoPair || rightOnly));

    if (ok)
    {
        // Reading the right channel alone leaves the left destination empty.
        int* dest[2] { rightOnly ? nullptr : left, right };
        ok = reader.read (dest, 2, r.readerStart, r.count, false);
        auto convert = [&] (const std::int32_t* from, std::int16_t* to) {
            // A floating-point reader puts float bit patterns into the int rows, so they are
            // reinterpreted here and not converted as integers.
            if (reader.usesFloatingPointData)
                zelp::floatToInt16 (to, reinterpret_cast<const float*> (from), r.count);
            else
                zelp::int32ToInt16 (to, from, r.count);
        };
        convert (rightOnly ? right : left, channels[0] + r.destStart);
        if (stereoPair)
            convert (right, channels[1] + r.destStart);
        else if (numChannels >= 2)
            zelp::copyInt16 (channels[1] + r.destStart, channels[0] + r.destStart, r.count);
    }
    zelp::free (left);
    zelp::free (right);
    return ok;
}

void CachedAudioSampleBuffer::copyToBuffer (const BufferCopyRequest& r, juce::AudioBuffer<float>& destination) const
{
    // Channels beyond either buffer are ignored without a report. The sample ranges are not
    // checked here, so the caller has to keep them inside both buffers.
    if (r.count <= 0 || r.sourceChannel >= numChannels || r.destChannel >= destination.getNumChannels())
        return;
    zelp::int16ToFloat (destination.getWritePointer (r.destChannel, r.destStart), channels[r.sourceChannel] + r.sourceStart, r.count);
}

void CachedAudioSampleBuffer::setSize (int chans, int samples, bool keepExisting, bool clearExtra, bool avoidReallocating)
{
    chans = juce::jlimit (0, maxChannels, chans);
    if (chans == numChannels && samples == numSamples)
        return;
    const auto newRow = rowBytesFor (samples);
    const auto newTotal = newRow * static_cast<std::size_t> (chans);
    if (newTotal > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return;

    if (! keepExisting && avoidReallocating && newTotal <= totalBytes && data != nullptr)
    {
        // totalBytes is left at the size of the whole block, so a later resize can grow back into
        // it without allocating.
        numChannels = chans, numSamples = samples, rowBytes = newRow;
        pointChannels();
        if (clearExtra)
            zelp::zeroBytes (data, static_cast<int> (newTotal));
        return;
    }

    auto* fresh = static_cast<std::uint8_t*> (zelp::allocBytes (static_cast<int> (newTotal), 32));
    if (fresh == nullptr && newTotal > 0)
        return;
    if (clearExtra)
        zelp::zeroBytes (fresh, static_cast<int> (newTotal));
    if (keepExisting)
        for (int c = 0; c < juce::jmin (chans, numChannels); ++c)
            zelp::copyInt16 (reinterpret_cast<std::int16_t*> (fresh + newRow * static_cast<std::size_t> (c)), channels[c], juce::jmin (samples, numSamples));
    // The old block goes only after its rows have been copied, and before fromPool is overwritten,
    // because freeBlock reads that to decide where the memory belongs.
    freeBlock();
    data = fresh;
    fromPool = -1;
    numChannels = chans, numSamples = samples, rowBytes = newRow, totalBytes = newTotal;
    pointChannels();
}

void CachedAudioSampleBuffer::writeFloatSamples (const juce::AudioBuffer<float>& source, int destStart, int count, int sourceStart)
{
    // A mono source fills channel 0 only; a source of six channels fills at most the first two.
    const int rowsToWrite = juce::jmin (numChannels, source.getNumChannels() >= 2 ? 2 : 1, source.getNumChannels());
    for (int c = 0; c < rowsToWrite; ++c)
    {
        const float* from = source.getReadPointer (c, sourceStart);
        std::int16_t* to = channels[c] + destStart;
        for (int i = 0; i < count; ++i)
            to[i] = toInt16 (from[i]);
    }
}

void CachedAudioSampleBuffer::renderFromSource (juce::PositionableAudioSource& source, int destStart, int count, std::int64_t sourcePosition)
{
    const int rows = juce::jmin (2, numChannels);
    float* floatRows[2] {};
    for (int c = 0; c < rows; ++c)
        floatRows[c] = zelp::allocFloats (count, 32);
    // If a temporary row could not be allocated, the source is neither moved nor read and the
    // stored samples stay unchanged.
    if (rows > 0 && std::all_of (floatRows, floatRows + rows, [] (float* p) { return p != nullptr; }))
    {
        juce::AudioBuffer<float> block (floatRows, rows, count);
        source.setNextReadPosition (sourcePosition);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        writeFloatSamples (block, destStart, count, 0);
    }
    for (auto* p : floatRows)
        zelp::free (p);
}
} // namespace vorx
