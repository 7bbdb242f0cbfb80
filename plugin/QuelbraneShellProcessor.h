#pragma once

#include "foundation/core/TimerSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The processor the host creates and talks to.

    It is cheap to make: it declares the buses, the automation parameters and the fixed
    answers, and leaves the program with its session to an inner processor that it makes
    4,000 ms after construction or at the host's first editor request, whichever comes
    first, and then forwards preparation, processing, release and editor requests to.

    Threads: construction, destruction, the timer and createEditor (and so the creation
    of the inner processor) on the message thread; prepareToPlay and releaseResources on
    the host's thread for them; processBlock on the audio thread. Creation, prepare and
    release are serialised by the creation lock, so the inner processor is prepared with
    the host's latest values before it is published; processBlock only try-locks it and
    passes the audio through unchanged when it cannot have it. */
class QuelbraneShellProcessor : public juce::AudioProcessor, private core::PumpedTimer
{
public:
    /** The five automation parameters of one column; they belong to the processor. */
    struct ChannelParameters
    {
        juce::AudioParameterFloat* volume = nullptr;
        juce::AudioParameterFloat* eqHigh = nullptr;
        juce::AudioParameterFloat* eqMiddle = nullptr;
        juce::AudioParameterFloat* eqLow = nullptr;
        juce::AudioParameterFloat* filter = nullptr;
    };

    /** Makes the inner processor for a shell; may answer none. Called on the message thread. */
    using InnerProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor> (QuelbraneShellProcessor&)>;

    /** The column count follows this build's video-edition switch. */
    explicit QuelbraneShellProcessor (InnerProcessorFactory factory);
    /** As above with the edition given, for the tests of both. */
    QuelbraneShellProcessor (InnerProcessorFactory factory, bool videoEdition);
    ~QuelbraneShellProcessor() override;

    /** Gives back the master volume parameter and copies the column records into `channels`. */
    void getParameterGroups (juce::AudioParameterFloat*& master, std::vector<ChannelParameters>& channels) const;

    /** Stops the timer and creates the inner processor. */
    void timerCallback() override;
    /** Makes the inner processor, prepares it when the host has prepared the shell, then
        publishes it. Message thread. */
    void createInnerProcessor();

    /** The published inner processor, or none. */
    juce::AudioProcessor* getInnerProcessor() const noexcept;

    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    double getTailLengthSeconds() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void releaseResources() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Nothing is kept in the host's project. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    void createParameters (bool videoEdition);

    std::vector<ChannelParameters> channelParameters;
    juce::AudioParameterFloat* masterVolume = nullptr;

    double sampleRate = 0.0;
    int maximumBlockSize = 0;
    std::atomic<bool> prepared { false };

    std::unique_ptr<juce::AudioProcessor> innerOwner;
    /** innerOwner as the audio thread sees it: stored (release) once it is prepared. */
    std::atomic<juce::AudioProcessor*> innerProcessor { nullptr };
    juce::CriticalSection creationLock;
    InnerProcessorFactory factory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuelbraneShellProcessor)
};
