#pragma once

#include "engine/graph/processors/GraphFeatures.h"
#include "engine/graph/processors/GroupAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quelbrane_engine
{
class SessionAudioProcessor;

/** The plug-in's inner processor: the format-neutral juce::AudioProcessor that the plug-in
    shell wraps for a host. At construction it makes the host's parameters ("Master
    Volume", five per grid column, and in the video edition "Video") and binds them to the
    session processor; each block it hands the host's play-head position to the session
    processor and lets it render in place on the host's buffers. Without a session
    processor it renders nothing and leaves the buffers as they are.

    Owned by the plug-in shell; the session processor outlives it (or is never given), and
    is unbound from the host's parameters when this processor goes.
    Threads: construction and deletion on the message thread; prepareToPlay and
    releaseResources on the host's control thread while no block runs; processBlock on the
    host's audio thread. */
class QuelbraneAudioProcessor : public juce::AudioProcessor
{
public:
    QuelbraneAudioProcessor (SessionAudioProcessor* sessionProcessor, const GraphFeatures& features);
    ~QuelbraneAudioProcessor() override;

    const juce::String getName() const override { return "Quelbrane"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** Passes the host's offline flag on to the session processor, whose column pass then
        waits for every render thread instead of leaving a late column out. Any thread the
        host uses. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioParameterFloat* getMasterVolumeParameter() const noexcept { return masterVolume; }
    const std::vector<GroupAudioProcessor::HostParameters>& getColumnParameters() const noexcept { return columnParameters; }
    /** null outside the video edition. */
    juce::AudioParameterFloat* getVideoParameter() const noexcept { return video; }

private:
    juce::AudioParameterFloat* addFloat (const juce::String& id, const juce::String& name, float defaultValue);

    SessionAudioProcessor* const session;
    juce::AudioParameterFloat* masterVolume = nullptr;
    std::vector<GroupAudioProcessor::HostParameters> columnParameters;
    juce::AudioParameterFloat* video = nullptr;

    JUCE_DECLARE_NON_COPYABLE (QuelbraneAudioProcessor)
};
} // namespace quelbrane_engine
