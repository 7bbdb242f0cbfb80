#pragma once

#include "effects/fx/Tweakable.h"
#include "effects/units/Unit.h"
#include "foundation/core/RealtimeAsyncUpdater.h"

#include <vector>

namespace fx
{
/** Lets the user interface re-read tweaks that the audio thread changes (a limiter's
    meter): each poll entry counts the samples an effect processes and, every `intervalMs`
    of audio, has the effect tell its tweak listeners on the message thread.

    Owned by the effect's private part; the effect outlives it. Polls are added while the
    effect is built, before it reaches the audio thread. prepare, process and release run on
    the audio thread after (prepare, process) or before (release) the effect's unit and never
    allocate or lock; a firing entry raises the flag of a real-time update, whose relay
    coalesces firings into one call on the message thread, where only the listeners are
    told. */
class AsyncTweakPoller final : public audio::Unit
{
public:
    explicit AsyncTweakPoller (Tweakable& effect);
    ~AsyncTweakPoller() override;

    /** Message thread, before the effect is prepared. */
    void addPoll (int tweakIndex, double intervalMs);
    int getNumPolls() const noexcept { return (int) polls.size(); }

    void describePins (audio::UnitPins& pins) override;
    /** Every entry takes the sample rate and starts counting again. */
    void prepare (const audio::UnitSpec& unitSpec) override;
    void process (audio::BlockHolder& holder) override;
    /** Every entry stops counting until the next prepare. */
    void release() override;

    /** Counts numSamples of audio for every entry and triggers the update when one fires;
        true when one did. process calls it with the block's sample count. */
    bool advance (std::int64_t numSamples) noexcept;

private:
    struct Poll
    {
        int tweakIndex = 0;
        double sampleRate = 0.0;
        double intervalMs = 0.0;
        double startMs = 0.0;
        double elapsedMs = 0.0;
    };

    Tweakable& effect;
    std::vector<Poll> polls;
    // Audio thread -> message thread: an atomic flag, no message posted from the block.
    // Last, so it goes (waiting for a delivery under way) before the polls.
    core::RealtimeAsyncUpdater listenersUpdate { [this] { effect.notifyTweaksChanged(); } };
};

/** The part of an effect's private part that holds its poller (not owned, may be absent). */
class TweakPollerController
{
public:
    virtual ~TweakPollerController() = default;

    AsyncTweakPoller* poller = nullptr;
};
} // namespace fx
