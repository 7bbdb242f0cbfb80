#include "audio_engine/warping/ElastiqueAudioSource.h"

#include "audio_engine/sources/ReversibleAudioSource.h"

namespace vorx
{
ElastiqueAudioSource::ElastiqueAudioSource() : ElastiqueAudioSource (nullptr, false) {}

ElastiqueAudioSource::ElastiqueAudioSource (juce::AudioSource* source, bool owns) : ElastiqueAudioSource (source, owns, nullptr) {}

ElastiqueAudioSource::ElastiqueAudioSource (juce::AudioSource* source, bool owns, ElastiqueStretcher::KitFactory makeKit)
    : ownsInput (owns), input (source), stretcher (std::make_unique<ElastiqueStretcher> (2, std::move (makeKit))), inputBuffer (2, 2048)
{
    stretcher->setTempo (1.0f);
    stretcher->setPitch (1.0f);
}

ElastiqueAudioSource::~ElastiqueAudioSource()
{
    stretcher.reset();
    if (ownsInput)
        delete input;
}

void ElastiqueAudioSource::setInput (juce::AudioSource* source, bool owns)
{
    const bool changed = source != input;
    if (changed && ownsInput)
        delete input;
    input = source;
    ownsInput = owns;
    if (changed)
        stretcher->reset();
}

void ElastiqueAudioSource::prepareToPlay (int blockSize, double sampleRate)
{
    stretcher->prepare (sampleRate, blockSize);
    const int n = stretcher->getMaxInputFrames();
    // Without an instance nothing is ever pulled; the buffer keeps its size.
    if (n > 0 && (n != inputBuffer.getNumSamples() || inputBuffer.getNumChannels() != 2))
        inputBuffer.setSize (2, n, false, true);
    if (input != nullptr)
        input->prepareToPlay (inputBuffer.getNumSamples(), sampleRate);
    prepared = true;
}

void ElastiqueAudioSource::releaseResources()
{
    prepared = false;
    if (input != nullptr)
        input->releaseResources();
}

void ElastiqueAudioSource::handFactorsToStretcher() noexcept
{
    // While its speed glides the scratch stage pulls a block in chunks of a few frames;
    // handing the same factors over again would change nothing but cost the setters' atomic
    // exchanges each time. They go again when they changed here or the stretcher's requested
    // ones changed (a direct call on the stretcher), so the stretcher sees exactly what
    // repeating them would give.
    const float t = stretch.load (std::memory_order_relaxed);
    const float p = pitch.load (std::memory_order_relaxed);
    if (factorsHanded && t == handedTempo && p == handedPitch && stretcher->getRequestedTempo() == keptTempo
        && stretcher->getRequestedPitch() == keptPitch)
        return;
    stretcher->setTempo (t);
    stretcher->setPitch (p);
    handedTempo = t;
    handedPitch = p;
    keptTempo = stretcher->getRequestedTempo();
    keptPitch = stretcher->getRequestedPitch();
    factorsHanded = true;
}

void ElastiqueAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (! prepared || input == nullptr)
    {
        clearRegion (info);
        return;
    }
    handFactorsToStretcher();

    // The engine takes a limited output count per call; longer requests go in pieces, but
    // for the input passing by at unity, which takes the rest in one call and one pull.
    const int perCall = juce::jmax (1, stretcher->getMaxFramesPerCall());
    auto& pulled = inputBuffer.getBuffer();
    for (int done = 0; done < info.numSamples;)
    {
        int chunk = info.numSamples - done;
        int needed = chunk > perCall ? stretcher->framesNeededPassingBy (chunk) : -1;
        if (needed < 0)
        {
            chunk = juce::jmin (perCall, chunk);
            needed = stretcher->framesNeeded (chunk);
        }
        const int n = juce::jlimit (0, pulled.getNumSamples(), needed);
        if (n > 0)
            input->getNextAudioBlock (juce::AudioSourceChannelInfo (&pulled, 0, n));
        stretcher->process (juce::AudioSourceChannelInfo (&pulled, 0, n), juce::AudioSourceChannelInfo (info.buffer, info.startSample + done, chunk));
        done += chunk;
    }
}
} // namespace vorx
