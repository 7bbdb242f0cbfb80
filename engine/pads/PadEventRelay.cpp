#include "engine/pads/PadEventRelay.h"

#include "engine/pads/Pad.h"

#include <algorithm>

namespace quelbrane_engine
{
PadEventRelay::PadEventRelay() = default;

PadEventRelay::~PadEventRelay()
{
    stopTimerForGood();
}

void PadEventRelay::add (Pad& pad)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::find (pads.begin(), pads.end(), &pad) == pads.end())
        pads.push_back (&pad);
    if (! isTimerRunning())
        startTimer (intervalMs);
}

void PadEventRelay::remove (Pad& pad)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pads.erase (std::remove (pads.begin(), pads.end(), &pad), pads.end());
    if (pads.empty())
        stopTimer();
}

void PadEventRelay::deliverAll()
{
    // A pad's delivery may delete pads or add new ones (listeners, the session): walk by
    // index over what is registered now.
    for (std::size_t i = 0; i < pads.size(); ++i)
        pads[i]->deliverDeferred();
}
} // namespace quelbrane_engine
