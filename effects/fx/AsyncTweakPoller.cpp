#include "effects/fx/AsyncTweakPoller.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace fx
{
AsyncTweakPoller::AsyncTweakPoller (Tweakable& effectToTell) : effect (effectToTell) {}

AsyncTweakPoller::~AsyncTweakPoller() = default;

void AsyncTweakPoller::addPoll (int tweakIndex, double intervalMs)
{
    polls.push_back ({ tweakIndex, 0.0, intervalMs, 0.0, 0.0 });
}

void AsyncTweakPoller::describePins (audio::UnitPins&) {}

void AsyncTweakPoller::prepare (const audio::UnitSpec& unitSpec)
{
    for (auto& poll : polls)
    {
        poll.sampleRate = unitSpec.sampleRate;
        poll.elapsedMs = poll.startMs;
    }
}

void AsyncTweakPoller::process (audio::BlockHolder& holder)
{
    if (holder.buffer != nullptr)
        advance (holder.buffer->getNumSamples());
}

bool AsyncTweakPoller::advance (std::int64_t numSamples) noexcept
{
    bool fired = false;
    for (auto& poll : polls)
    {
        if (poll.sampleRate == 0.0)
            continue;
        const double previous = poll.elapsedMs;
        poll.elapsedMs += (double) numSamples / (poll.sampleRate / 1000.0);
        // Fires when this block reached the next interval boundary counted from the start.
        // Reaching it counts: blocks that divide the interval exactly land on every
        // boundary and would otherwise never fire. An interval of 0 gives NaN and never fires.
        const double intoInterval = std::fmod (previous - poll.startMs, poll.intervalMs);
        if (poll.elapsedMs - (previous - intoInterval) >= poll.intervalMs)
            fired = true;
    }

    // Audio thread to message thread: only a flag is raised here (posting JUCE's message
    // would take the message queue's lock); the relay's timer tells the listeners.
    if (fired)
        listenersUpdate.triggerAsyncUpdate();
    return fired;
}

void AsyncTweakPoller::release()
{
    for (auto& poll : polls)
        poll.sampleRate = 0.0;
}
} // namespace fx
