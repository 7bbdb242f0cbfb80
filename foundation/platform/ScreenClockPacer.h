#pragma once

#include "foundation/core/TimerSource.h"

#include <cstdint>
#include <memory>

namespace juce
{
class Component;
class VBlankAttachment;
} // namespace juce

namespace core
{
/** Paces the real timer source by a window's screen refresh (`RealClockPacing`).

    JUCE's window runs its refresh on a timer of its own (about 60 rounds a second, 100
    where the display states no rate), which wakes the program whether or not anything is
    drawn; the program's longer timers are then called in those rounds instead of waking
    it again. It follows the window onto a new native window; while the window has none
    (hidden, or gone from the desktop) its rounds stop and the timers go back to their own
    clock. Message thread only. */
class ScreenClockPacer
{
public:
    explicit ScreenClockPacer (juce::Component& window);
    ~ScreenClockPacer();

    ScreenClockPacer (const ScreenClockPacer&) = delete;
    ScreenClockPacer& operator= (const ScreenClockPacer&) = delete;

    /** The refreshes that gave a round so far. */
    std::int64_t getNumRounds() const noexcept { return rounds; }

private:
    RealClockPacing pacing;
    std::unique_ptr<juce::VBlankAttachment> attachment;
    std::int64_t rounds = 0;
};
} // namespace core
