/*
 * Runs the program inside the shell: the constructor brings it up and takes its session processor,
 * which the host callbacks then drive. The first prepareToPlay subscribes for the end of
 * registration, whose callback posts to the message thread, where the engine is started and the
 * session prepared. Until then a session's processBlock gives silence, gated by the atomic
 * rendering flag rather than a lock. stateLock guards prepared and the host's last rate and block
 * size, which prepareToPlay and the engine start share. Without a program, audio passes through
 * and the editor shows a notice.
 */
#include "plugin/QuelbraneAudioProcessor.h"

#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/SessionAudioProcessor.h"
#include "plugin/PluginIdentity.h"
#include "plugin/QuelbraneShellProcessor.h"

QuelbraneAudioProcessor::QuelbraneAudioProcessor (std::unique_ptr<QuelbranePluginDemoProgram> ownedProgram,
                                                  QuelbraneShellProcessor& owner)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      program (std::move (ownedProgram)),
      shell (owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (program == nullptr)
        return;

    program->initialisePlugin();
    // Its holder is not needed: the editor asks the program for its own.
    program->createPluginMainComponent();
    // The main editor has registered the engine's controllables: the registration thread
    // makes its last pass and ends, which the engine start waits for.
    if (auto* centre = program->getControlCenter())
        centre->finishRegistration();

    // If this yields null, the parameters stay unbound and processBlock leaves the buffer as it
    // is.
    sessionProcessor = program->takeSessionAudioProcessor();
    if (sessionProcessor != nullptr)
        bindParameters();
}

QuelbraneAudioProcessor::~QuelbraneAudioProcessor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelPendingUpdate();
    if (listeningForRegistration)
        if (auto* centre = program != nullptr ? program->getControlCenter() : nullptr)
            centre->removeRegisterControllableListener (this);

    {
        // The session is released while the program is still alive; after a releaseResources from
        // the host this does nothing, as rendering is already false.
        std::lock_guard<std::mutex> hold (stateLock);
        releaseSessionLocked();
    }

    // Both may have been created by the program, so they go before its shutdown.
    menuBarModel.reset();
    content.reset();

    if (program != nullptr)
    {
        sessionProcessor = nullptr;
        // A state delivered now would reach into the editor that the shutdown deletes.
        if (auto* centre = program->getControlCenter())
            centre->stopStateDelivery();
        program->shutdownApplication (program->isPluginStarted());
        program.reset();
    }
}

void QuelbraneAudioProcessor::bindParameters()
{
    if (sessionProcessor == nullptr)
        return;
    juce::AudioParameterFloat* master = nullptr;
    std::vector<QuelbraneShellProcessor::ChannelParameters> channels;
    shell.getParameterGroups (master, channels);

    std::vector<quelbrane_engine::GroupAudioProcessor::HostParameters> columns;
    columns.reserve (channels.size());
    // The values are matched by position, and the columns keep the order of the shell's channels.
    for (const auto& channel : channels)
        columns.push_back ({ channel.volume, channel.eqHigh, channel.eqMiddle, channel.eqLow, channel.filter });
    sessionProcessor->bindHostParameters (master, columns, nullptr);
}

bool QuelbraneAudioProcessor::isPrepared() const
{
    std::lock_guard<std::mutex> hold (stateLock);
    return prepared;
}

void QuelbraneAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    bool listen = false;
    {
        std::lock_guard<std::mutex> hold (stateLock);
        // Nothing here resets engineStartRequested, so repeated prepares subscribe only once.
        if (! engineStartRequested && program != nullptr)
        {
            engineStartRequested = true;
            listen = true;
        }
        // A second prepare with no release in between, say for a new sample rate, releases the
        // session first so that its prepare and release calls stay paired.
        if (prepared)
        {
            prepared = false;
            releaseSessionLocked();
        }
        prepared = true;
        sampleRate = newSampleRate;
        blockSize = maximumBlockSize;
        // Before the engine is up the values are only stored: 48000 Hz with 512 samples waits here
        // until handleAsyncUpdate passes it on.
        if (sessionProcessor != nullptr && isEngineStarted())
        {
            sessionProcessor->prepareToPlay (sampleRate, blockSize);
            // Set last, so that an audio thread reading true with acquire also sees the finished
            // preparation.
            rendering.store (true, std::memory_order_release);
        }
    }

    // Outside the lock: the centre may tell at once, on this thread.
    if (listen)
        if (auto* centre = program->getControlCenter())
        {
            listeningForRegistration = true;
            centre->addRegisterControllableListener (this);
        }
}

void QuelbraneAudioProcessor::controllablesRegistered()
{
    // The registration thread's or the host's thread: the start itself is the message thread's.
    triggerAsyncUpdate();
}

void QuelbraneAudioProcessor::handleAsyncUpdate()
{
    // A further notification after the start ends here, so the engine is not started twice.
    if (program == nullptr || isEngineStarted())
        return;
    program->startEngine();
    // Taken only after startEngine, so host calls don't wait on the lock during the start. Setting
    // engineStarted and testing prepared under one hold means a concurrent prepareToPlay either
    // has its values picked up here or runs afterwards and prepares the session itself.
    std::lock_guard<std::mutex> hold (stateLock);
    engineStarted.store (true, std::memory_order_release);
    // The host's latest values: a release while the start was pending left nothing to prepare.
    if (prepared && sessionProcessor != nullptr)
    {
        sessionProcessor->prepareToPlay (sampleRate, blockSize);
        rendering.store (true, std::memory_order_release);
    }
}

void QuelbraneAudioProcessor::releaseResources()
{
    std::lock_guard<std::mutex> hold (stateLock);
    prepared = false;
    releaseSessionLocked();
}

// The caller must hold stateLock, which is not recursive, so this must not lock it again. Clearing
// rendering before the release makes blocks that begin afterwards silent, and repeated calls
// release the session only once.
void QuelbraneAudioProcessor::releaseSessionLocked()
{
    if (! rendering.load (std::memory_order_acquire))
        return;
    rendering.store (false, std::memory_order_release);
    if (sessionProcessor != nullptr)
        sessionProcessor->releaseResources();
}

void QuelbraneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* playHead = shell.getPlayHead())
        position = playHead->getPosition();

    // The buffer is processed in place, so returning without touching it sends the input to the
    // output.
    if (sessionProcessor == nullptr)
        return;

    if (! rendering.load (std::memory_order_acquire))
    {
        // The engine is not up yet: silence, rather than the host's input or a wait.
        buffer.clear();
        midi.clear();
        return;
    }

    if (position.hasValue())
        sessionProcessor->setHostPosition (*position);
    sessionProcessor->processBlock (buffer, midi);
}

// The content is made once and kept by the processor, so a reopened editor shows the same
// component. A notice is kept too: later calls find content set and don't try the program again.
juce::AudioProcessorEditor* QuelbraneAudioProcessor::createEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (content == nullptr && program != nullptr)
    {
        menuBarModel.reset (program->createMenuBarModel());
        content.reset (program->createContentHolder());
    }

    if (content == nullptr)
    {
        // Not run modally: the notice is simply what the editor shows.
        if (program != nullptr)
            content = std::make_unique<juce::AlertWindow> (notStartedTitle, program->getName() + " failed to start.",
                                                           juce::MessageBoxIconType::WarningIcon);
        else
            content = std::make_unique<juce::AlertWindow> (oneInstanceTitle, oneInstanceMessage, juce::MessageBoxIconType::WarningIcon);
    }

    return new QuelbraneAudioProcessorEditor (*this, *content);
}

const juce::String QuelbraneAudioProcessor::getName() const { return quelbrane_plugin::pluginName; }

//==============================================================================
QuelbraneAudioProcessorEditor::QuelbraneAudioProcessorEditor (QuelbraneAudioProcessor& p, juce::Component& c)
    : juce::AudioProcessorEditor (p), content (c)
{
    addAndMakeVisible (content);
    setResizable (false, false);
    setSize (quelbrane_plugin::editorWidth, quelbrane_plugin::editorHeight);
}

QuelbraneAudioProcessorEditor::~QuelbraneAudioProcessorEditor()
{
    // The content belongs to the processor and outlives this editor, so it is only detached, ready
    // for the next one.
    removeChildComponent (&content);
}

void QuelbraneAudioProcessorEditor::resized()
{
    content.setBounds (getLocalBounds());
}
