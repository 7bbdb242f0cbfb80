/*
 * Manages a single aligned block of floats, cut into equally long padded rows that a JUCE buffer
 * view refers to. A resize either keeps the block and recomputes the rows, or fills a new block
 * before freeing the old one. In both cases refer runs last, so that the row pointers and the view
 * match the block.
 */
#include "audio_engine/buffers/AlignedAudioBuffer.h"

#include "effects/zelp/Primitives.h"

namespace vorx
{
AlignedAudioBuffer::AlignedAudioBuffer (int numChannels, int numSamples)
{
    setSize (numChannels, numSamples, false, true);
}

AlignedAudioBuffer::~AlignedAudioBuffer()
{
    zelp::free (block);
}

void AlignedAudioBuffer::setSize (int numChannels, int numSamples, bool keepExistingContent, bool clearExtraSpace, bool avoidReallocating)
{
    numChannels = juce::jlimit (0, maxChannels, numChannels);
    numSamples = juce::jmax (0, numSamples);
    const int oldChannels = getNumChannels(), oldSamples = getNumSamples();
    if (numChannels == oldChannels && numSamples == oldSamples)
        return;

    // For 2 channels of 3087 samples the stride is 3088 and the block needs 6176 floats; 3085
    // samples need the same, so that resize keeps the block even without avoidReallocating.
    const auto stride = static_cast<std::size_t> (paddedRowLength (numSamples));
    const auto needed = stride * static_cast<std::size_t> (numChannels);

    if (needed <= capacityFloats && (avoidReallocating || needed == capacityFloats) && ! keepExistingContent)
    {
        refer (numChannels, numSamples);
        // An empty buffer has no rows to clear (JUCE would pass null to memset).
        if (clearExtraSpace && needed > 0)
            view.clear();
        return;
    }

    float* newBlock = needed > 0 ? zelp::allocFloats (static_cast<int> (needed), 32) : nullptr;
    // On failure the old block, rows and view stay as they were, so callers see the unchanged
    // size.
    if (needed > 0 && newBlock == nullptr)
        return;
    if (clearExtraSpace || keepExistingContent)
        zelp::zeroFloats (newBlock, static_cast<int> (needed));
    if (keepExistingContent)
        for (int c = 0; c < juce::jmin (oldChannels, numChannels); ++c)
            zelp::copyFloats (newBlock + stride * static_cast<std::size_t> (c), rows[c], juce::jmin (oldSamples, numSamples));

    // Freed only now, because the copy above still reads the old rows.
    zelp::free (block);
    block = newBlock;
    capacityFloats = needed;
    refer (numChannels, numSamples);
}

void AlignedAudioBuffer::refer (int numChannels, int numSamples)
{
    const auto stride = static_cast<std::size_t> (paddedRowLength (numSamples));
    for (int c = 0; c < maxChannels; ++c)
        rows[c] = c < numChannels ? block + stride * static_cast<std::size_t> (c) : nullptr;
    view.setDataToReferTo (rows, numChannels, numSamples);
}
} // namespace vorx
