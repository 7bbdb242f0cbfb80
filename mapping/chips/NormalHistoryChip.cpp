#include "mapping/chips/NormalHistoryChip.h"

namespace mapped
{
NormalHistoryChip::NormalHistoryChip() : clock (&juce::Time::currentTimeMillis)
{
    addInputPin ("input", input, "0");
}

void NormalHistoryChip::inputChanged (mapping::ChipPin*)
{
    const auto now = clock();
    const juce::ScopedLock lock (historyLock);
    history.push_back ({ now, (float) input->getValue() });

    // A drawing at `now` or later stops at the newest sample older than the window,
    // so every sample before that one can go.
    while (history.size() > 2 && history[1].time < now - windowMs)
        history.pop_front();
}

void NormalHistoryChip::setClock (Clock newClock)
{
    clock = std::move (newClock);
}

int64_t NormalHistoryChip::getCurrentTime() const
{
    return clock();
}

void NormalHistoryChip::copyHistory (std::vector<Sample>& samples) const
{
    const juce::ScopedLock lock (historyLock);
    samples.assign (history.begin(), history.end());
}

size_t NormalHistoryChip::getNumSamples() const
{
    const juce::ScopedLock lock (historyLock);
    return history.size();
}
} // namespace mapped
