#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace vorx
{
/** The base of every audio processor of the engine: a display name, a list of float
    parameters read and written by index, "IN"/"OUT" channel names, and fixed answers to
    every plug-in question (no MIDI, no editor, one empty program, no stored state), so a
    subclass only supplies prepareToPlay, releaseResources and processBlock.

    Engine processors are never placed in a JUCE processor graph: their owners call the
    stages' prepareToPlay, processBlock and releaseResources directly, in a fixed order.

    Parameters are appended by subclass constructors only (capacity for 64 is reserved),
    so their number never changes once another thread can see the processor; values are
    read and written atomically from any thread. Indexes are not validated.

    Change messages: setters call notifyChange, which broadcasts JUCE's asynchronous
    change message. On the audio thread (a thread marked with core::ScopedRealtimeThread)
    posting would lock JUCE's message queue and may allocate, so there the processor only
    raises a flag and a process-wide message-thread timer broadcasts for it, within a few
    tens of milliseconds. Listeners always run later on the message thread.

    Construct and delete processors on the message thread. */
class VorxAudioProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    struct Parameter
    {
        float defaultValue = 0.0f;
        float value = 0.0f; // accessed through std::atomic_ref once the processor is shared
        juce::String name;
    };

    /** The channel names of one direction: a channel's own name when it has one, its pair's
        name ("IN1/2") when its pair is flagged, else the prefix and the channel index. */
    struct ChannelNames
    {
        ChannelNames (const juce::String& prefix, int numChannels);

        juce::String getName (int channel) const;
        bool isStereoPair (int channel) const;

        juce::String prefix;
        std::vector<bool> pairFlags; // one per channel pair, all clear
        juce::StringArray names;     // one per channel, all empty
    };

    VorxAudioProcessor (const juce::String& name, int numInputs, int numOutputs);
    ~VorxAudioProcessor() override;

    const juce::String getName() const override { return name; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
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

    // The index-based parameter interface the engine uses (JUCE keeps it for hosts only).
    int getNumParameters() override { return static_cast<int> (parameters.size()); }
    const juce::String getParameterName (int index) override { return parameters[static_cast<size_t> (index)].name; }
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override { return juce::String (getParameter (index)); }
    /** Stores a value that differs from the current one and sends a change message; an
        equal value changes nothing and sends nothing. */
    void setParameter (int index, float newValue) override;
    bool isParameterAutomatable (int) const override { return false; }
    float getParameterValue (int index) { return getParameter (index); }

    const juce::String getInputChannelName (int channel) const override { return inputNames.getName (channel); }
    const juce::String getOutputChannelName (int channel) const override { return outputNames.getName (channel); }
    bool isInputChannelStereoPair (int channel) const override { return inputNames.isStereoPair (channel); }
    bool isOutputChannelStereoPair (int channel) const override { return outputNames.isStereoPair (channel); }

    /** Broadcasts the change messages the audio thread raised and runs a deferred update
        that was asked for (the relay's timer does this; tests may call it on the message
        thread to deliver at once). */
    void dispatchPendingChange();

protected:
    /** For subclass constructors: appends a parameter and answers its index. */
    int appendParameter (const juce::String& parameterName, float defaultValue);

    /** sendChangeMessage on any thread but the audio thread, where it is deferred (see the
        class comment). */
    void notifyChange();

    /** The value getParameter answers, read without the virtual call (for scans of every
        parameter in a block). Any thread. */
    float peekParameter (int index) const noexcept
    {
        return std::atomic_ref<float> (const_cast<float&> (parameters[static_cast<size_t> (index)].value)).load (std::memory_order_relaxed);
    }

    /** Stores a parameter value without any change message (values that the audio thread
        writes every block, and values whose listeners are told another way). Any thread. */
    void storeParameter (int index, float newValue) noexcept;

    /** Asks for handleDeferredUpdate on the message thread. Safe on the audio thread: it
        only raises an atomic flag, which the relay's timer (or dispatchPendingChange)
        consumes; JUCE's AsyncUpdater would lock the message queue there. Requests made
        before the update runs are merged into one. */
    void triggerDeferredUpdate() noexcept
    {
        updatePending.store (true, std::memory_order_release);
        raiseRelayFlag();
    }

    /** Message thread, after triggerDeferredUpdate: frees what the audio thread retired and
        finishes work it handed over. Empty here. */
    virtual void handleDeferredUpdate() {}

private:
    /** Tells the relay that some processor has a flag up (after the processor's own). */
    static void raiseRelayFlag() noexcept;

    juce::String name;
    std::vector<Parameter> parameters;
    ChannelNames inputNames, outputNames;
    std::atomic<bool> changePending { false };
    std::atomic<bool> updatePending { false };

    JUCE_DECLARE_NON_COPYABLE (VorxAudioProcessor)
};
} // namespace vorx
