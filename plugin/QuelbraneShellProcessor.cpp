/*
 * Stands between the host and an inner processor that is expensive to make, so that the host gets
 * buses, parameters and fixed answers at once. Construction registers the parameters and starts a
 * one-shot timer; its tick or the first editor request runs the factory, and from then on prepare,
 * blocks, release and editor requests are forwarded. The creation lock guards the handover:
 * prepare, creation and release wait for it, while a block only tries it. Until an inner processor
 * is published and prepared, blocks leave the buffer as the host filled it.
 */
#include "plugin/QuelbraneShellProcessor.h"

#include "framework/program/FeatureSwitches.h"
#include "plugin/PluginIdentity.h"

namespace
{
constexpr int innerProcessorDelayMs = 4000;
}

QuelbraneShellProcessor::QuelbraneShellProcessor (InnerProcessorFactory innerFactory)
    : QuelbraneShellProcessor (std::move (innerFactory), program::FeatureSwitches::getInstance().Stelloview)
{
}

QuelbraneShellProcessor::QuelbraneShellProcessor (InnerProcessorFactory innerFactory, bool videoEdition)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      factory (std::move (innerFactory))
{
    createParameters (videoEdition);
    startTimer (innerProcessorDelayMs);
}

QuelbraneShellProcessor::~QuelbraneShellProcessor()
{
    // Comes before the inner processor is taken out, so that a tick cannot make a new one during
    // shutdown.
    stopTimerForGood();

    // Unpublished under the lock, so a block that is forwarding ends first; deleted
    // outside it, as that shuts the whole program down.
    std::unique_ptr<juce::AudioProcessor> inner;
    {
        const juce::ScopedLock lock (creationLock);
        innerProcessor.store (nullptr, std::memory_order_release);
        inner = std::move (innerOwner);
    }
    inner.reset();
}

void QuelbraneShellProcessor::createParameters (bool videoEdition)
{
    const auto columnCount = quelbrane_plugin::parameterColumnCount (videoEdition);
    const auto descriptions = quelbrane_plugin::parameterDescriptions (columnCount);

    // Registers one parameter and gives back a plain pointer to it. The pointer is read before
    // release() hands ownership to the processor, and it stays valid as long as the processor
    // does.
    auto add = [this] (const quelbrane_plugin::ParameterDescription& description)
    {
        auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { description.id, 1 }, description.name,
                                                                      juce::NormalisableRange<float> (0.0f, 1.0f),
                                                                      description.defaultValue);
        auto* raw = parameter.get();
        addParameter (parameter.release());
        return raw;
    };

    // The order of the add calls is the order in which the host numbers the parameters, so a
    // reordering here would change their indices.
    masterVolume = add (descriptions.front());
    channelParameters.resize ((size_t) columnCount);
    for (size_t column = 0; column < channelParameters.size(); ++column)
    {
        // Index 0 is the master volume and each column takes five entries after it: column 2
        // (counted from zero) starts at 1 + 5 * 2 = 11 and ends with its filter at 15.
        const auto* description = &descriptions[1 + 5 * column];
        auto& record = channelParameters[column];
        record.volume = add (description[0]);
        record.eqHigh = add (description[1]);
        record.eqMiddle = add (description[2]);
        record.eqLow = add (description[3]);
        record.filter = add (description[4]);
    }
}

void QuelbraneShellProcessor::getParameterGroups (juce::AudioParameterFloat*& master,
                                                  std::vector<ChannelParameters>& channels) const
{
    if (&channels != &channelParameters)
        channels = channelParameters;
    master = masterVolume;
}

void QuelbraneShellProcessor::timerCallback()
{
    // One tick is enough. If the factory answers none, no further tick follows, and only a later
    // editor request tries again.
    stopTimer();
    createInnerProcessor();
}

void QuelbraneShellProcessor::createInnerProcessor()
{
    const juce::ScopedLock lock (creationLock);
    // The timer and an editor request can both lead here; the second finds the owner set and
    // leaves the existing inner processor alone.
    if (innerOwner != nullptr)
        return;

    // The factory runs with the lock held, so blocks arriving meanwhile pass through, and a
    // prepare or release from another thread waits until it has finished.
    auto inner = factory != nullptr ? factory (*this) : nullptr;
    if (inner == nullptr)
        return;

    // prepareToPlay waits on this lock, so the values are the host's latest.
    if (prepared.load (std::memory_order_relaxed))
        inner->prepareToPlay (sampleRate, maximumBlockSize);

    innerOwner = std::move (inner);
    innerProcessor.store (innerOwner.get(), std::memory_order_release);
}

juce::AudioProcessor* QuelbraneShellProcessor::getInnerProcessor() const noexcept
{
    // The acquire pairs with the release store in createInnerProcessor, so a caller that sees the
    // pointer also sees the finished, prepared object. The caller does not own it.
    return innerProcessor.load (std::memory_order_acquire);
}

const juce::String QuelbraneShellProcessor::getName() const
{
    return quelbrane_plugin::pluginName;
}

bool QuelbraneShellProcessor::acceptsMidi() const
{
    return true;
}

bool QuelbraneShellProcessor::producesMidi() const
{
    return true;
}

double QuelbraneShellProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool QuelbraneShellProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* QuelbraneShellProcessor::createEditor()
{
    // The request does the timer's work early, so a pending tick is no longer needed.
    if (isTimerRunning())
        stopTimer();
    if (getInnerProcessor() == nullptr)
        createInnerProcessor();
    auto* inner = getInnerProcessor();
    // Null when the factory gave no inner processor; the next request then runs the factory again.
    return inner != nullptr ? inner->createEditor() : nullptr;
}

void QuelbraneShellProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock lock (creationLock);
    sampleRate = newSampleRate;
    maximumBlockSize = maximumExpectedSamplesPerBlock;
    if (auto* inner = innerOwner.get())
        inner->prepareToPlay (sampleRate, maximumBlockSize);
    // Set even when there is no inner processor yet, which tells createInnerProcessor to prepare
    // the new one with the values stored above. Relaxed order is enough, as the flag is read and
    // written only under the lock.
    prepared.store (true, std::memory_order_relaxed);
}

void QuelbraneShellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Never waits: while a creation, prepare or release holds the lock the block passes through.
    const juce::ScopedTryLock lock (creationLock);
    if (! lock.isLocked())
        return;

    auto* inner = innerProcessor.load (std::memory_order_acquire);
    if (inner != nullptr && prepared.load (std::memory_order_relaxed))
        inner->processBlock (buffer, midiMessages);
}

void QuelbraneShellProcessor::releaseResources()
{
    const juce::ScopedLock lock (creationLock);
    // Without an inner processor the flag stays, so the one made later is prepared at once.
    if (auto* inner = innerOwner.get(); inner != nullptr && prepared.load (std::memory_order_relaxed))
    {
        inner->releaseResources();
        // Blocks pass through again until the next prepareToPlay, and a second release in a row
        // does nothing.
        prepared.store (false, std::memory_order_relaxed);
    }
}

int QuelbraneShellProcessor::getNumPrograms()
{
    return 1;
}

int QuelbraneShellProcessor::getCurrentProgram()
{
    return 0;
}

void QuelbraneShellProcessor::setCurrentProgram (int)
{
}

const juce::String QuelbraneShellProcessor::getProgramName (int)
{
    return {};
}

void QuelbraneShellProcessor::changeProgramName (int, const juce::String&)
{
}

void QuelbraneShellProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void QuelbraneShellProcessor::setStateInformation (const void*, int)
{
}
