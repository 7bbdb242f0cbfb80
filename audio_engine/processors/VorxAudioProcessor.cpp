#include "audio_engine/processors/VorxAudioProcessor.h"

#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/Singleton.h"
#include "foundation/core/TimerSource.h"

#include <algorithm>
#include <mutex>

namespace vorx
{
namespace
{
    // Raised after a processor's own flag, taken down before a round walks the processors:
    // a round with no flag up costs nothing, and a flag raised during a round is seen by
    // the next one.
    std::atomic<bool> anyFlagRaised { false };

    /** Broadcasts, on the message thread, the change messages that processors raised on
        the audio thread. Processors register while they live (under the registry lock,
        which the audio thread never takes); the audio thread only sets each processor's
        own atomic flag. The timer runs while any processor exists.

        Delivery runs no listener code under the registry lock: a deferred update may make
        or delete processors, or wait for a thread that does, and either needs the lock.
        The timer copies the list under the lock and delivers from the copy; a processor
        removed meanwhile is struck out of every copy being delivered, so none is reached
        after its removal (processors are deleted on the message thread, the timer's own). */
    class ProcessorChangeRelay final : public core::Singleton<ProcessorChangeRelay>, private core::PumpedTimer
    {
    public:
        ~ProcessorChangeRelay() override { stopTimerForGood(); }

        void add (VorxAudioProcessor& processor)
        {
            const std::lock_guard<std::mutex> lock (registryLock);
            registered.push_back (&processor);
            if (registered.size() == 1 && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                startTimer (relayIntervalMs);
        }

        void remove (VorxAudioProcessor& processor)
        {
            const std::lock_guard<std::mutex> lock (registryLock);
            registered.erase (std::remove (registered.begin(), registered.end(), &processor), registered.end());
            for (auto* round : rounds)
                std::replace (round->begin(), round->end(), &processor, static_cast<VorxAudioProcessor*> (nullptr));
            if (registered.empty())
                stopTimer();
        }

    private:
        friend class core::Singleton<ProcessorChangeRelay>;
        // Real time on the message thread, in the rounds of the program's other timers.
        ProcessorChangeRelay() : core::PumpedTimer (core::TimerSource::getReal()) {}

        using Round = std::vector<VorxAudioProcessor*>;

        // Faster than the 33 ms meter timers that read what these messages announce.
        static constexpr int relayIntervalMs = 20;

        void timerCallback() override
        {
            if (! anyFlagRaised.exchange (false, std::memory_order_acq_rel))
                return;
            // A listener that runs a modal loop may start a nested round: each round keeps
            // its own copy, listed so that removals reach it.
            Round round;
            {
                const std::lock_guard<std::mutex> lock (registryLock);
                round = registered;
                rounds.push_back (&round);
            }
            for (std::size_t i = 0;; ++i)
            {
                VorxAudioProcessor* processor = nullptr;
                {
                    const std::lock_guard<std::mutex> lock (registryLock);
                    if (i >= round.size())
                    {
                        rounds.erase (std::remove (rounds.begin(), rounds.end(), &round), rounds.end());
                        break;
                    }
                    processor = round[i];
                }
                if (processor != nullptr)
                    processor->dispatchPendingChange();
            }
        }

        std::mutex registryLock;
        std::vector<VorxAudioProcessor*> registered;
        std::vector<Round*> rounds;
    };
} // namespace

VorxAudioProcessor::ChannelNames::ChannelNames (const juce::String& p, int numChannels)
    : prefix (p), pairFlags (static_cast<size_t> (std::max (0, numChannels / 2)), false)
{
    for (int i = 0; i < numChannels; ++i)
        names.add ({});
}

juce::String VorxAudioProcessor::ChannelNames::getName (int channel) const
{
    if (juce::isPositiveAndBelow (channel, names.size()) && names[channel].isNotEmpty())
        return names[channel];
    if (isStereoPair (channel))
    {
        const int pair = channel / 2;
        return prefix + juce::String (2 * pair + 1) + "/" + juce::String (2 * pair + 2);
    }
    return prefix + juce::String (channel);
}

bool VorxAudioProcessor::ChannelNames::isStereoPair (int channel) const
{
    const int pair = channel / 2;
    return channel >= 0 && pair < static_cast<int> (pairFlags.size()) && pairFlags[static_cast<size_t> (pair)];
}

VorxAudioProcessor::VorxAudioProcessor (const juce::String& processorName, int numInputs, int numOutputs)
    : name (processorName), inputNames ("IN", numInputs), outputNames ("OUT", numOutputs)
{
    parameters.reserve (64);
    setPlayConfigDetails (numInputs, numOutputs, 0.0, 0);
    ProcessorChangeRelay::getInstance().add (*this);
}

VorxAudioProcessor::~VorxAudioProcessor()
{
    if (auto* relay = ProcessorChangeRelay::getInstanceWithoutCreating())
        relay->remove (*this);
}

float VorxAudioProcessor::getParameter (int index)
{
    return std::atomic_ref<float> (parameters[static_cast<size_t> (index)].value).load (std::memory_order_relaxed);
}

void VorxAudioProcessor::setParameter (int index, float newValue)
{
    std::atomic_ref<float> value (parameters[static_cast<size_t> (index)].value);
    if (value.load (std::memory_order_relaxed) == newValue)
        return;
    value.store (newValue, std::memory_order_relaxed);
    notifyChange();
}

int VorxAudioProcessor::appendParameter (const juce::String& parameterName, float defaultValue)
{
    parameters.push_back ({ defaultValue, defaultValue, parameterName });
    return static_cast<int> (parameters.size()) - 1;
}

void VorxAudioProcessor::notifyChange()
{
    if (core::isRealtimeThread())
    {
        changePending.store (true, std::memory_order_release);
        raiseRelayFlag();
    }
    else
        sendChangeMessage();
}

void VorxAudioProcessor::storeParameter (int index, float newValue) noexcept
{
    std::atomic_ref<float> (parameters[static_cast<size_t> (index)].value).store (newValue, std::memory_order_relaxed);
}

void VorxAudioProcessor::raiseRelayFlag() noexcept
{
    anyFlagRaised.store (true, std::memory_order_release);
}

void VorxAudioProcessor::dispatchPendingChange()
{
    if (changePending.exchange (false, std::memory_order_acq_rel))
        sendChangeMessage();
    if (updatePending.exchange (false, std::memory_order_acq_rel))
        handleDeferredUpdate();
}
} // namespace vorx
