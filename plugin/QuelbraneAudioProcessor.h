#pragma once

#include "control/centre/ControlCenter.h"
#include "plugin/QuelbranePluginDemoProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>

class QuelbraneShellProcessor;

namespace quelbrane_engine
{
class SessionAudioProcessor;
}

/** The processor the shell forwards to: with the process's program object it starts the
    program without a window, takes the session's audio processor off the program's own
    audio path and drives it from the host's callbacks; without one (a later instance in
    the same host) it passes the audio through.

    The engine start binds the controller layers to the control centre and must run on
    the message thread after the centre's registration thread has ended. The first
    prepare only asks for it: once the registration has ended the start is posted to the
    message thread, and until it has run (and the session is prepared with the latest
    host values) every block renders silence. No host call waits for it.

    Threads: construction, createEditor and destruction on the message thread;
    prepareToPlay and releaseResources on the host's thread for them (serialised with the
    posted engine start by a mutex no block takes); processBlock on the audio thread. */
class QuelbraneAudioProcessor : public juce::AudioProcessor,
                                private control::ControlCenter::RegisterControllableListener,
                                private juce::AsyncUpdater
{
public:
    /** `program` may be none; `shell` is the processor the host talks to and outlives this. */
    QuelbraneAudioProcessor (std::unique_ptr<QuelbranePluginDemoProgram> program, QuelbraneShellProcessor& shell);
    ~QuelbraneAudioProcessor() override;

    /** Hands the shell's master and column parameters to the session's processor. */
    void bindParameters();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** A new editor over the content made at the first request and kept from then on. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    /** Nothing is saved in the host's project, and nothing restored. */
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    QuelbranePluginDemoProgram* getProgram() const noexcept { return program.get(); }
    quelbrane_engine::SessionAudioProcessor* getSessionAudioProcessor() const noexcept { return sessionProcessor; }
    /** The content every editor shows; null before the first editor. */
    juce::Component* getContentComponent() const noexcept { return content.get(); }
    bool isPrepared() const;
    bool isEngineStarted() const noexcept { return engineStarted.load (std::memory_order_acquire); }
    /** Whether blocks reach the session (engine up and session prepared). */
    bool isRendering() const noexcept { return rendering.load (std::memory_order_acquire); }

    /** The notices an editor shows without the program's interface. */
    static constexpr const char* notStartedTitle = "Plugin not started";
    static constexpr const char* oneInstanceTitle = "One instance only";
    static constexpr const char* oneInstanceMessage = "Only one instance can be created in this host.";

private:
    void controllablesRegistered() override;
    /** The posted engine start, then the session prepared with the latest host values. */
    void handleAsyncUpdate() override;
    void releaseSessionLocked();

    std::unique_ptr<QuelbranePluginDemoProgram> program;
    QuelbraneShellProcessor& shell;
    quelbrane_engine::SessionAudioProcessor* sessionProcessor = nullptr;
    // The menu bar model goes first, then the content, then the program.
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::MenuBarModel> menuBarModel;

    mutable std::mutex stateLock; // prepare, release and the engine start; never a block
    bool prepared = false;
    double sampleRate = 0.0;
    int blockSize = 0;
    bool engineStartRequested = false;
    bool listeningForRegistration = false;
    std::atomic<bool> engineStarted { false };
    std::atomic<bool> rendering { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuelbraneAudioProcessor)
};

/** Shows the processor's content at its full size, 800 x 600, not resizable. The content
    stays the processor's: the editor takes it off when it goes, so the next editor shows
    the same one. */
class QuelbraneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    QuelbraneAudioProcessorEditor (QuelbraneAudioProcessor& processor, juce::Component& content);
    ~QuelbraneAudioProcessorEditor() override;

    void resized() override;

private:
    // The processor is the base's `processor`.
    juce::Component& content;

    JUCE_DECLARE_NON_COPYABLE (QuelbraneAudioProcessorEditor)
};
