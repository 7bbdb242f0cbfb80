#include "audio_engine/sources/SourceConnectors.h"

#include "audio_engine/sources/SilentSources.h"

namespace vorx
{
AudioSourceConnector::AudioSourceConnector() : active (&SilentAudioSource::getInstance()) {}

AudioSourceConnector::~AudioSourceConnector()
{
    releaseResources();
}

void AudioSourceConnector::setSource (juce::AudioSource* source, bool prepareNow)
{
    if (source == nullptr)
        source = &SilentAudioSource::getInstance();
    auto* w = wanted.load();
    if (source == active.load() && (w == nullptr || w == active.load()))
        return;
    if (prepareNow && sampleRate != 0.0)
        source->prepareToPlay (blockSize, sampleRate);
    wanted.store (source);
}

void AudioSourceConnector::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto* w = wanted.load();
    if (w != nullptr && w != active.load())
        active.store (w);
    active.load()->getNextAudioBlock (info);
}

void AudioSourceConnector::prepareToPlay (int newBlockSize, double newRate)
{
    blockSize = newBlockSize;
    sampleRate = newRate;
    if (newRate == 0.0)
        return;
    auto* w = wanted.load();
    if (w == nullptr || w == active.load())
        active.load()->prepareToPlay (blockSize, sampleRate);
    else
        w->prepareToPlay (blockSize, sampleRate);
}

void AudioSourceConnector::releaseResources()
{
    auto* w = wanted.load();
    if (w == nullptr || w == active.load())
        active.load()->releaseResources();
    else
        w->releaseResources();
    blockSize = 0;
    sampleRate = 0.0;
}

PositionableAudioSourceConnector::PositionableAudioSourceConnector() : source (&SilentPositionableAudioSource::getInstance()) {}

PositionableAudioSourceConnector::~PositionableAudioSourceConnector()
{
    source->releaseResources();
    source = &SilentPositionableAudioSource::getInstance();
    connector.setSource (source, false);
}

void PositionableAudioSourceConnector::setSource (juce::PositionableAudioSource* newSource, bool prepareNow)
{
    if (newSource == nullptr)
        newSource = &SilentPositionableAudioSource::getInstance();
    if (newSource == source)
        return;
    source = newSource;
    source->setNextReadPosition (0);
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
    if (newSource == nullptr)
        newSource = &SilentReversibleAudioSource::getInstance();
    reversed = source->isReversed();
    if (newSource == source)
        return;
    source = newSource;
    source->setReversed (reversed);
    connector.setSource (source, prepareNow);
}
} // namespace vorx
