/*
 * Plays a source it does not own, with start and stop fades, smoothed gain and optional rate
 * conversion. start and stop only set flags; the next rendered block compares them with the
 * stopped state and decides between silence, normal play and one faded tail. Positions seen from
 * outside are output samples, converted to source samples on the way down. A state change met on
 * the realtime thread is only flagged, so dispatchPendingChange must be called from another thread
 * for listeners to hear of it.
 */
#include "audio_engine/sources/ReversibleAudioTransportSource.h"

#include "foundation/core/RealtimeChecks.h"

namespace vorx
{
ReversibleAudioTransportSource::ReversibleAudioTransportSource (ReversibleAudioSource* s, double rate)
{
    setSource (s, rate);
}

ReversibleAudioTransportSource::~ReversibleAudioTransportSource() = default;

void ReversibleAudioTransportSource::setSource (ReversibleAudioSource* s, double rate)
{
    sourceSampleRate = rate;
    source = s;
    if (source != nullptr)
        source->setNextReadPosition (0);
    // The old resampler still points at the previous source, so it goes before a new one is made.
    // A rate of 0 means no conversion, and the source is then rendered directly.
    resampler.reset();
    if (source != nullptr && rate != 0.0)
        resampler = std::make_unique<juce::ResamplingAudioSource> (source, false, 2);
    master = resampler != nullptr ? static_cast<juce::AudioSource*> (resampler.get()) : source;
    // A resampler made after prepareToPlay must not size its buffers on the audio thread.
    if (resampler != nullptr && sampleRate > 0.0)
    {
        // The ratio is source samples per output sample, the inverse of toOutputRatio.
        resampler->setResamplingRatio (sourceSampleRate / sampleRate);
        resampler->prepareToPlay (preparedBlockSize, sampleRate);
    }
}

void ReversibleAudioTransportSource::prepareToPlay (int blockSize, double rate)
{
    if (resampler != nullptr && sourceSampleRate != 0.0)
        resampler->setResamplingRatio (sourceSampleRate / rate);
    if (master != nullptr)
        master->prepareToPlay (blockSize, rate);
    sampleRate = rate;
    preparedBlockSize = blockSize;
}

void ReversibleAudioTransportSource::releaseResources()
{
    if (master != nullptr)
        master->releaseResources();
}

void ReversibleAudioTransportSource::renderMaster (const juce::AudioSourceChannelInfo& info)
{
    master->getNextAudioBlock (info);
}

void ReversibleAudioTransportSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    // A block shorter than fadeLength shortens the fade, so that it completes within this block.
    const int fade = juce::jmin (fadeLength, n);
    auto& buffer = *info.buffer;

    if (master == nullptr)
    {
        clearRegion (info);
        setStopped (true);
        lastGain = gain.load (std::memory_order_relaxed);
        return;
    }

    const bool play = playing.load (std::memory_order_relaxed);
    const bool wasStopped = stopped.load (std::memory_order_relaxed);
    if (wasStopped && ! play)
    {
        clearRegion (info);
        // Following the gain during silence keeps a change made meanwhile from being heard as a
        // ramp when play starts.
        lastGain = gain.load (std::memory_order_relaxed);
        return;
    }

    if (play)
    {
        renderMaster (info);
        if (wasStopped && fadeInOnStart.load (std::memory_order_relaxed))
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.applyGainRamp (c, info.startSample, fade, 0.0f, 1.0f);
    }
    else
    {
        // A stop came: silence, or one faded tail that leaves the source where it was.
        clearRegion (info);
        if (fadeOutOnStop.load (std::memory_order_relaxed))
        {
            // Taken from the source itself, in its own samples, so putting it back involves no
            // rounding. Rendering the tail moves the source and fills the resampler, so both are
            // undone and a later start continues from here.
            const auto noted = source->getNextReadPosition();
            renderMaster (juce::AudioSourceChannelInfo (info.buffer, info.startSample, fade));
            source->setNextReadPosition (noted);
            if (resampler != nullptr)
                resampler->flushBuffers();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.applyGainRamp (c, info.startSample, fade, 1.0f, 0.0f);
        }
    }
    // Recorded after rendering, so the fade-in or the tail happens in one block only. A stop and
    // start that both fall between two blocks therefore pass unnoticed.
    setStopped (! play);

    const float g = gain.load (std::memory_order_relaxed);
    if (! buffer.hasBeenCleared())
    {
        // A changed gain is ramped across the whole block, as a sudden step could click.
        if (g != lastGain)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.applyGainRamp (c, info.startSample, n, lastGain, g);
        else if (g != 1.0f)
            buffer.applyGain (info.startSample, n, g);
    }
    lastGain = g;
}

double ReversibleAudioTransportSource::toOutputRatio() const noexcept
{
    // Output samples per source sample: 44100 Hz media at 48000 Hz gives about 1.088. While either
    // rate is unknown, positions pass through unchanged.
    return sourceSampleRate > 0.0 && sampleRate > 0.0 ? sampleRate / sourceSampleRate : 1.0;
}

void ReversibleAudioTransportSource::setNextReadPosition (juce::int64 p)
{
    if (source == nullptr)
        return;
    source->setNextReadPosition (static_cast<juce::int64> (std::llround (static_cast<double> (p) / toOutputRatio())));
    // Samples the resampler read ahead belong to the old position.
    if (resampler != nullptr)
        resampler->flushBuffers();
}

juce::int64 ReversibleAudioTransportSource::getNextReadPosition() const
{
    return source != nullptr ? static_cast<juce::int64> (std::llround (static_cast<double> (source->getNextReadPosition()) * toOutputRatio())) : 0;
}

juce::int64 ReversibleAudioTransportSource::getTotalLength() const
{
    return source != nullptr ? static_cast<juce::int64> (std::llround (static_cast<double> (source->getTotalLength()) * toOutputRatio())) : 0;
}

bool ReversibleAudioTransportSource::isLooping() const
{
    return source != nullptr && source->isLooping();
}

bool ReversibleAudioTransportSource::isReversed() const
{
    // The source's own direction counts; the stored flag answers only while there is no source.
    return source != nullptr ? source->isReversed() : reversedFlag;
}

void ReversibleAudioTransportSource::setReversed (bool r)
{
    if (source != nullptr)
        source->setReversed (r);
    reversedFlag = r;
}

void ReversibleAudioTransportSource::start (bool fadeIn) noexcept
{
    fadeInOnStart.store (fadeIn, std::memory_order_relaxed);
    playing.store (true, std::memory_order_relaxed);
}

void ReversibleAudioTransportSource::stop (bool fadeOut) noexcept
{
    fadeOutOnStop.store (fadeOut, std::memory_order_relaxed);
    playing.store (false, std::memory_order_relaxed);
}

double ReversibleAudioTransportSource::getPositionMs() const
{
    return sampleRate > 0.0 ? static_cast<double> (getNextReadPosition()) * 1000.0 / sampleRate : 0.0;
}

void ReversibleAudioTransportSource::setPositionMs (double ms)
{
    // Milliseconds count at the output rate: at 48000 Hz, 1500 ms is sample 72000. Before
    // prepareToPlay the call does nothing.
    if (sampleRate > 0.0)
        setNextReadPosition (static_cast<juce::int64> (std::llround (sampleRate * ms / 1000.0)));
}

void ReversibleAudioTransportSource::setStopped (bool s)
{
    // exchange returns the previous state, so listeners are told of real changes only, not of each
    // block.
    if (stopped.exchange (s, std::memory_order_relaxed) == s)
        return;
    // sendChangeMessage posts to the message queue, which can block or allocate, so the realtime
    // thread leaves a flag instead.
    if (core::isRealtimeThread())
        changePending.store (true, std::memory_order_release);
    else
        sendChangeMessage();
}

void ReversibleAudioTransportSource::dispatchPendingChange()
{
    // Clearing the flag while reading it means several changes between two calls send one message,
    // and a change arriving later is kept for the next call.
    if (changePending.exchange (false, std::memory_order_acq_rel))
        sendChangeMessage();
}
} // namespace vorx
