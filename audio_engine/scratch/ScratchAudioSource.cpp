/*
 * Connects two switchable inputs to the resampler and writes its stereo output into the caller's
 * block. prepareToPlay has to run first, as it allocates the interleave buffer whose size also
 * sets how many frames are rendered at a time; until then a block is only cleared. Each call hands
 * the selected input to the resampler, then renders part by part, either straight into the
 * channels or through the interleave buffer.
 */
#include "audio_engine/scratch/ScratchAudioSource.h"

#include "effects/zelp/Primitives.h"

namespace vorx
{
ScratchAudioSource::ScratchAudioSource() = default;

ScratchAudioSource::ScratchAudioSource (juce::AudioSource* input, bool owns)
    : mainInput (input), ownsMainInput (owns)
{
    method.setSource (input, true);
}

ScratchAudioSource::~ScratchAudioSource()
{
    method.setSource (nullptr, false);
    if (ownsMainInput)
        delete mainInput;
    // One object set as both inputs is deleted at most once.
    if (ownsBypassInput && bypassInput != mainInput)
        delete bypassInput;
    zelp::free (interleaveBuffer);
}

void ScratchAudioSource::replace (juce::AudioSource*& slot, bool& owned, juce::AudioSource* input, bool owns)
{
    // Setting the same input again deletes nothing and only updates who owns it.
    if (input != slot && owned)
        delete slot;
    slot = input;
    owned = owns;
}

void ScratchAudioSource::setInput (juce::AudioSource* input, bool owns)
{
    replace (mainInput, ownsMainInput, input, owns);
    method.setSource (input, true);
}

void ScratchAudioSource::setBypassInput (juce::AudioSource* input, bool owns)
{
    replace (bypassInput, ownsBypassInput, input, owns);
}

void ScratchAudioSource::prepareToPlay (int blockSize, double sampleRate)
{
    method.setSampleRate (static_cast<unsigned int> (sampleRate));
    method.reset();
    // The buffer only grows: a block of 512 gives 2048 floats, and a smaller block later keeps
    // them.
    if (interleaveCapacity < 4 * blockSize)
    {
        zelp::free (interleaveBuffer);
        interleaveCapacity = 4 * blockSize;
        interleaveBuffer = zelp::allocFloats (interleaveCapacity);
        zelp::zeroFloats (interleaveBuffer, interleaveCapacity);
    }
    method.setLargestRequest (interleaveCapacity);
    if (bypassInput != nullptr)
        bypassInput->prepareToPlay (interleaveCapacity, sampleRate);
    if (mainInput != nullptr)
        mainInput->prepareToPlay (interleaveCapacity, sampleRate);
}

void ScratchAudioSource::releaseResources()
{
    if (mainInput != nullptr)
        mainInput->releaseResources();
}

void ScratchAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Passing false keeps the history and read position, so a switch of input carries on from the
    // frames already fetched.
    method.setSource (useBypass ? bypassInput : mainInput, false);
    if (info.buffer == nullptr)
        return;
    // With 2048 floats a part is 1024 stereo frames, so a block of 3000 is rendered as 1024, 1024
    // and 952.
    const int partFrames = interleaveCapacity / ScratchMethod::numChannels;
    if (! method.hasSource() || partFrames <= 0 || info.numSamples <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const int channels = std::min (info.buffer->getNumChannels(), ScratchMethod::numChannels);
    for (int done = 0; done < info.numSamples;)
    {
        const int frames = std::min (partFrames, info.numSamples - done);
        float* rows[ScratchMethod::numChannels] {};
        for (int c = 0; c < ScratchMethod::numChannels; ++c)
            rows[c] = c < channels ? info.buffer->getWritePointer (c, info.startSample + done) : nullptr;
        // Advanced here because the direct path leaves the loop body early; the row pointers above
        // already hold this part's offset.
        done += frames;
        if (copyIntoChannels && channels > 0)
        {
            method.renderRows (rows, channels, frames, interleaveBuffer);
            continue;
        }
        // With no channels to fill this still renders, so the input moves on; a single channel
        // gets the left samples.
        method.render (interleaveBuffer, frames);
        if (channels == ScratchMethod::numChannels)
            zelp::deinterleave (rows, interleaveBuffer, ScratchMethod::numChannels, frames);
        else if (channels == 1)
            for (int i = 0; i < frames; ++i)
                rows[0][i] = interleaveBuffer[i * ScratchMethod::numChannels];
    }
}
} // namespace vorx
