/*
 * Converts rate, direction and repetition for a playback chain in three stages, each wrapping a
 * source it may own. A block request goes down to the wrapped source, and its audio is resampled,
 * turned around or replaced by a repeated slice on the way up. Seeks take the same path, with the
 * resampler turning output samples into media samples. The stages hold state tied to the last
 * seek, so moving a lower source directly leaves those above it out of step. Nothing here locks,
 * so calls must be serialised with rendering.
 */
#include "audio_engine/sources/PlaybackStages.h"

#include "effects/zelp/Primitives.h"

namespace vorx
{
// ---- resampling -------------------------------------------------------------------------

PositionableResamplingAudioSource::PositionableResamplingAudioSource (juce::PositionableAudioSource* s, bool deleteSource, double sourceRate)
    : source (s), resampler (s, 2), sourceSampleRate (sourceRate), deleteSourceWhenDeleted (deleteSource)
{
    // Reading starts at sample 0 wherever the source stood before; the source must not be null.
    source->setNextReadPosition (0);
}

PositionableResamplingAudioSource::~PositionableResamplingAudioSource()
{
    // The resampler was built on the same source pointer, so it is released before that source may
    // be deleted.
    resampler.releaseResources();
    if (deleteSourceWhenDeleted)
        delete source;
}

void PositionableResamplingAudioSource::prepareToPlay (int blockSize, double outputRate)
{
    // Media samples per output sample: 44100 Hz media at a 48000 Hz output gives 0.91875. A rate
    // of zero or less falls back to 1, which keeps the divisions by ratio defined.
    ratio = sourceSampleRate > 0.0 && outputRate > 0.0 ? sourceSampleRate / outputRate : 1.0;
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (blockSize, outputRate);
    outputSampleRate = outputRate;
}

void PositionableResamplingAudioSource::releaseResources()
{
    resampler.releaseResources();
}

void PositionableResamplingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    resampler.getNextAudioBlock (info);
}

void PositionableResamplingAudioSource::setNextReadPosition (juce::int64 p)
{
    // Samples the interpolator holds belong to the old position.
    resampler.flushBuffers();
    // Rounds to the nearest media sample for positions from zero up: at ratio 0.91875, output
    // position 48000 becomes 44100.
    source->setNextReadPosition (static_cast<juce::int64> (static_cast<double> (p) * ratio + 0.5));
}

juce::int64 PositionableResamplingAudioSource::getNextReadPosition() const
{
    // Derived from the source's position, not counted separately, so a seek may not read back
    // exactly: at ratio 0.5, a seek to 1 lands on media sample 1, which reads back as 2.
    return static_cast<juce::int64> (static_cast<double> (source->getNextReadPosition()) / ratio + 0.5);
}

juce::int64 PositionableResamplingAudioSource::getTotalLength() const
{
    return outputLengthOf (source->getTotalLength());
}

double PositionableResamplingAudioSource::getPositionInSeconds() const
{
    return outputSampleRate > 0.0 ? static_cast<double> (getNextReadPosition()) / outputSampleRate : 0.0;
}

void PositionableResamplingAudioSource::setPositionInSeconds (double seconds)
{
    // Until prepareToPlay supplies an output rate, a seek in seconds is ignored.
    if (outputSampleRate > 0.0)
        setNextReadPosition (static_cast<juce::int64> (seconds * outputSampleRate + 0.5));
}

// ---- reversing --------------------------------------------------------------------------

ReversibleAudioSourceAdapter::ReversibleAudioSourceAdapter (juce::PositionableAudioSource* s, bool deleteSource)
    : deleteSourceWhenDeleted (deleteSource), source (s)
{
}

ReversibleAudioSourceAdapter::~ReversibleAudioSourceAdapter()
{
    if (deleteSourceWhenDeleted)
        delete source;
}

void ReversibleAudioSourceAdapter::setNextReadPosition (juce::int64 p)
{
    position = p;
    source->setNextReadPosition (p);
}

void ReversibleAudioSourceAdapter::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    if (! reversed)
    {
        // After a reversed block the source no longer stands at position, so a change back to
        // forward play needs this seek. Consecutive forward blocks go without one.
        if (source->getNextReadPosition() != position)
            source->setNextReadPosition (position);
        source->getNextAudioBlock (info);
        position += n;
        return;
    }

    // At position 1000 a block of 256 reads samples 744 to 999, turns them so that 999 comes
    // first, and leaves position at 744.
    const auto p = position - n;
    if (source->getNextReadPosition() != p)
        source->setNextReadPosition (p);
    source->getNextAudioBlock (info);
    if (n >= 2)
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
            zelp::reverse32 (info.buffer->getWritePointer (c, info.startSample), n);
    position = p;
}

// ---- stuttering -------------------------------------------------------------------------

StutteringAudioSource::StutteringAudioSource (ReversibleAudioSource* s, bool deleteSource)
    : source (s), deleteSourceWhenDeleted (deleteSource), slice (2, 3087)
{
}

StutteringAudioSource::~StutteringAudioSource()
{
    if (deleteSourceWhenDeleted)
        delete source;
}

void StutteringAudioSource::prepareToPlay (int newBlockSize, double rate)
{
    if (source != nullptr)
        source->prepareToPlay (newBlockSize, rate);
    if (rate > 0.0)
    {
        // The slice keeps its duration: 3087 samples at 44100 Hz become 3360 at 48000 Hz.
        // sampleRate must still hold the old rate here, so it is overwritten afterwards.
        stutterLength = static_cast<int> (static_cast<double> (stutterLength) * rate / sampleRate);
        sampleRate = rate;
    }
    blockSize = newBlockSize;
    slice.setSize (2, stutterLength, true, true);
    capturePending = resetOffsetPending = true;
    prepared = true;
}

void StutteringAudioSource::releaseResources()
{
    if (source != nullptr)
        source->releaseResources();
    prepared = false;
}

void StutteringAudioSource::setNextReadPosition (juce::int64 p)
{
    if (source == nullptr)
        return;
    source->setNextReadPosition (p);
    stutterStart = p;
    // The next block retakes the slice at p. The read offset is left alone, so a seek during a
    // stutter keeps its place within the repeat.
    capturePending = true;
}

juce::int64 StutteringAudioSource::getNextReadPosition() const
{
    if (source == nullptr)
        return 0;
    return stuttering ? stutterStart : source->getNextReadPosition();
}

void StutteringAudioSource::startStutter()
{
    stuttering = true;
    capturePending = true;
    stutterStart = getNextReadPosition();
    resetOffsetPending = stutterStart != capturePosition;
}

void StutteringAudioSource::setStutterLength (int samples)
{
    // Zero or less gives an empty slice, which plays as silence while stuttering.
    stutterLength = juce::jmax (0, samples);
    if (slice.getNumChannels() != 2 || slice.getNumSamples() != stutterLength)
        slice.setSize (2, stutterLength, false, false, true);
    capturePending = resetOffsetPending = true;
}

void StutteringAudioSource::setSource (ReversibleAudioSource* newSource, bool deleteWhenRemoved)
{
    // Uses the block size and rate of the last prepareToPlay; after releaseResources the new
    // source is left unprepared.
    if (prepared && newSource != nullptr)
        newSource->prepareToPlay (blockSize, sampleRate);
    if (deleteSourceWhenDeleted)
        delete source;
    source = newSource;
    deleteSourceWhenDeleted = deleteWhenRemoved;
    stutterStart = 0;
    capturePending = resetOffsetPending = true;
}

void StutteringAudioSource::capture()
{
    capturePosition = stutterStart;
    // Reading the slice moves the source. Capture also runs with stuttering off, after a seek for
    // instance, and pass-through must then go on from this sample.
    const auto resumeAt = source->getNextReadPosition();
    const int length = slice.getNumSamples();
    if (length > 0)
    {
        source->setNextReadPosition (capturePosition);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (slice.getBuffer()));

        // A slice of 3087 samples gets fades of 154: its first sample is scaled by 0 and its last
        // by 1/154, which softens the seam between repeats. Under 20 samples there is no fade.
        const int fade = juce::jmin (256, length / 20);
        if (fade > 0 && ! slice.getBuffer().hasBeenCleared())
            for (int c = 0; c < slice.getNumChannels(); ++c)
            {
                float* row = slice.getWritePointer (c);
                for (int k = 0; k < fade; ++k)
                {
                    row[k] *= static_cast<float> (k) / static_cast<float> (fade);
                    row[length - fade + k] *= 1.0f - static_cast<float> (k) / static_cast<float> (fade);
                }
            }
    }
    source->setNextReadPosition (stuttering ? capturePosition : resumeAt);
    capturePending = false;
}

void StutteringAudioSource::playSlice (const juce::AudioSourceChannelInfo& info)
{
    const int length = slice.getNumSamples();
    if (length <= 0)
    {
        // An empty slice has nothing to repeat.
        clearRegion (info);
        return;
    }
    const bool sliceClear = slice.getBuffer().hasBeenCleared();
    int written = 0;
    while (written < info.numSamples)
    {
        // Wraps at the slice end, and also brings back an offset left beyond a slice that has
        // since become shorter. With length 3087 and offset 3000, a block of 512 copies 87
        // samples, then 425 from the start.
        readOffset %= length;
        const int chunk = juce::jmin (info.numSamples - written, length - readOffset);
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
        {
            float* to = info.buffer->getWritePointer (c, info.startSample + written);
            if (c < slice.getNumChannels() && ! sliceClear)
                zelp::copyFloats (to, slice.getReadPointer (c) + readOffset, chunk);
            else
                zelp::zeroFloats (to, chunk);
        }
        readOffset += chunk;
        written += chunk;
    }
}

void StutteringAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (source == nullptr)
    {
        clearRegion (info);
        return;
    }
    if (resetOffsetPending)
    {
        readOffset = 0;
        resetOffsetPending = false;
    }
    // Must come before the branch, since playSlice repeats whatever the slice holds.
    if (capturePending)
        capture();
    if (! stuttering)
        source->getNextAudioBlock (info);
    else
        playSlice (info);
}
} // namespace vorx
