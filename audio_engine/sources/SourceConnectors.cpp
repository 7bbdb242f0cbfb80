/*
 * Swaps audio sources under a running audio thread through nested connectors: the reversible one
 * wraps the positionable one, which wraps the plain one. Each setSource ends in its class's
 * install, which replaces null by a silent instance and passes a handed-over pointer down, so
 * ownership lives in the innermost connector alone. The outer layers keep a typed pointer that
 * changes at once, while rendering switches at the next block.
 */
#include "audio_engine/sources/SourceConnectors.h"

#include "audio_engine/sources/SilentSources.h"

namespace vorx
{
namespace
{
    /** How an owned source leaves: released first, as its owner would before deleting it. */
    struct ReleaseAndDelete
    {
        void operator() (juce::AudioSource* source) const
        {
            source->releaseResources();
            delete source;
        }
    };
} // namespace

AudioSourceConnector::AudioSourceConnector() : active (&SilentAudioSource::getInstance()) {}

AudioSourceConnector::~AudioSourceConnector()
{
    // Reaches an owned source too, since that is the one last set; the members then delete it, and
    // `retired` goes before the epoch it refers to.
    releaseResources();
}

void AudioSourceConnector::setSource (juce::AudioSource* source, bool prepareNow)
{
    install (source, nullptr, prepareNow);
}

void AudioSourceConnector::setSource (std::unique_ptr<juce::AudioSource> source, bool prepareNow)
{
    auto* raw = source.get();
    install (raw, std::move (source), prepareNow);
}

void AudioSourceConnector::install (juce::AudioSource* source, std::unique_ptr<juce::AudioSource> handedOver, bool prepareNow)
{
    retired.collect();
    if (source == nullptr)
        source = &SilentAudioSource::getInstance();
    auto* current = active.load();
    auto* w = wanted.load();
    // The second test catches a return to the source in use: with A active and B wanted but not
    // yet picked up, setting A must overwrite B, or the next block would still switch to B.
    if (source != current || (w != nullptr && w != current))
    {
        // Prepared before it is published, since the audio thread may render it right after the
        // store. With a rate of 0 this is left to prepareToPlay.
        if (prepareNow && sampleRate != 0.0)
            source->prepareToPlay (blockSize, sampleRate);
        wanted.store (source);
    }

    if (handedOver != nullptr && handedOver.get() == owned.get())
    {
        jassertfalse; // handed over twice: it is owned already
        // Letting go of the second pointer leaves `owned` as the sole owner; otherwise both would
        // delete the source.
        handedOver.release();
    }
    // Retired only after the store above, so the epoch's ticket covers every block that
    // could still have picked it up.
    if (owned != nullptr && owned.get() != source)
        retired.retire (std::unique_ptr<juce::AudioSource, ReleaseAndDelete> (owned.release()));
    // By now `owned` is empty, as a different source was retired above and the same one was let
    // go, so this assignment deletes nothing.
    if (handedOver != nullptr)
        owned = std::move (handedOver);
}

int AudioSourceConnector::collectRetiredSources()
{
    return retired.collect();
}

void AudioSourceConnector::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Marked before either pointer is read, so that the epoch covers the whole time this block may
    // hold a source.
    const core::RenderEpoch::ScopedBlock block (epoch);
    auto* current = active.load();
    if (auto* w = wanted.load(); w != nullptr && w != current)
    {
        active.store (w);
        current = w;
    }
    current->getNextAudioBlock (info);
}

void AudioSourceConnector::prepareToPlay (int newBlockSize, double newRate)
{
    retired.collect();
    blockSize = newBlockSize;
    sampleRate = newRate;
    if (newRate == 0.0)
        return;
    auto* current = active.load();
    auto* w = wanted.load();
    if (w == nullptr || w == current)
        current->prepareToPlay (blockSize, sampleRate);
    else
        w->prepareToPlay (blockSize, sampleRate);
}

void AudioSourceConnector::releaseResources()
{
    retired.collect();
    auto* current = active.load();
    auto* w = wanted.load();
    if (w == nullptr || w == current)
        current->releaseResources();
    else
        w->releaseResources();
    // Forgetting the rate keeps a later setSource from preparing a source while the chain is
    // released.
    blockSize = 0;
    sampleRate = 0.0;
}

PositionableAudioSourceConnector::PositionableAudioSourceConnector() : source (&SilentPositionableAudioSource::getInstance()) {}

PositionableAudioSourceConnector::~PositionableAudioSourceConnector()
{
    // A source given by pointer must still be alive here. Putting silence in its place means the
    // connector's own destructor, which runs next, no longer reaches it.
    source->releaseResources();
    source = &SilentPositionableAudioSource::getInstance();
    connector.setSource (source, false);
}

void PositionableAudioSourceConnector::setSource (juce::PositionableAudioSource* newSource, bool prepareNow)
{
    install (newSource, nullptr, prepareNow);
}

void PositionableAudioSourceConnector::setSource (std::unique_ptr<juce::PositionableAudioSource> newSource, bool prepareNow)
{
    auto* raw = newSource.get();
    install (raw, std::move (newSource), prepareNow);
}

void PositionableAudioSourceConnector::install (juce::PositionableAudioSource* newSource,
                                                std::unique_ptr<juce::PositionableAudioSource> handedOver, bool prepareNow)
{
    if (newSource == nullptr)
        newSource = &SilentPositionableAudioSource::getInstance();
    // A source that is already set is neither rewound nor prepared again, whatever prepareNow
    // says.
    if (newSource == source)
    {
        // Only the ownership of the current source changes hands.
        if (handedOver != nullptr)
            connector.setSource (std::unique_ptr<juce::AudioSource> (std::move (handedOver)), false);
        return;
    }
    source = newSource;
    source->setNextReadPosition (0);
    if (handedOver != nullptr)
        connector.setSource (std::unique_ptr<juce::AudioSource> (std::move (handedOver)), prepareNow);
    else
        connector.setSource (source, prepareNow);
}

ReversibleAudioSourceConnector::ReversibleAudioSourceConnector() : source (&SilentReversibleAudioSource::getInstance()) {}

ReversibleAudioSourceConnector::~ReversibleAudioSourceConnector()
{
    source->releaseResources();
    source = &SilentReversibleAudioSource::getInstance();
    connector.setSource (source, false);
}

void ReversibleAudioSourceConnector::setSource (ReversibleAudioSource* newSource, bool prepareNow)
{
    install (newSource, nullptr, prepareNow);
}

void ReversibleAudioSourceConnector::setSource (std::unique_ptr<ReversibleAudioSource> newSource, bool prepareNow)
{
    auto* raw = newSource.get();
    install (raw, std::move (newSource), prepareNow);
}

void ReversibleAudioSourceConnector::install (ReversibleAudioSource* newSource, std::unique_ptr<ReversibleAudioSource> handedOver,
                                              bool prepareNow)
{
    if (newSource == nullptr)
        newSource = &SilentReversibleAudioSource::getInstance();
    // Read before the swap, so the source being replaced must still be alive. The silent source
    // answers false: a reversed A, then null, then B leaves B playing forwards.
    reversed = source->isReversed();
    if (newSource == source)
    {
        if (handedOver != nullptr)
            connector.setSource (std::unique_ptr<juce::PositionableAudioSource> (std::move (handedOver)), false);
        return;
    }
    source = newSource;
    source->setReversed (reversed);
    if (handedOver != nullptr)
        connector.setSource (std::unique_ptr<juce::PositionableAudioSource> (std::move (handedOver)), prepareNow);
    else
        connector.setSource (source, prepareNow);
}
} // namespace vorx
