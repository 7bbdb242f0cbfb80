#pragma once

#include "foundation/core/TimerSource.h"

#include <functional>

namespace quelbrane_engine
{
class Session;

/** A short light show over the session's loop grid: a lit band runs over the pads by
    switching each pad's shown state on and off, without playing anything. The session owns
    its animations for its lifetime, resets one, ticks its `step` at `getStepInterval`, and
    the animation ends itself (through `Session::endAnimation`) after its last step.

    Rows and columns are those of the loaded grid; the session starts no animation on a grid
    without rows or columns.

    Threads: message thread only. */
class SessionAnimation
{
public:
    explicit SessionAnimation (Session& owner) : session (owner) {}
    virtual ~SessionAnimation() = default;

    SessionAnimation (const SessionAnimation&) = delete;
    SessionAnimation& operator= (const SessionAnimation&) = delete;

    /** The whole show's length in milliseconds. */
    virtual int getDuration() const { return duration; }
    /** Milliseconds between two steps on the loaded grid. */
    virtual int getStepInterval() const = 0;
    /** Back to idle: the next `step` is the first. */
    virtual void reset() { currentStep = -1; }
    /** Told when the session has stopped the animation's timer. */
    virtual void finished() {}
    /** Shows the next step and ends the animation after the last one. */
    virtual void step() = 0;

    /** The step the next tick shows (-1 after `reset`). */
    int getStep() const noexcept { return currentStep; }

protected:
    int getRows() const;
    int getColumns() const;
    /** Lights (or darkens) the loop pad at (column, row); its "State" is posted only when it
        changes. */
    void light (int column, int row, bool lit) const;
    /** Lights every pad of the loaded grid for which isLit (column, row) holds and darkens
        every other loop pad. */
    void showGrid (const std::function<bool (int column, int row)>& isLit) const;
    /** Moves to the next step; the animation ends when that step lies above lastStep (the
        tick showing lastStep is the last one). */
    void advance (int lastStep);

    Session& session;
    int currentStep = -1;
    const int duration = 600;
};

/** A lit row running from the top row to the bottom row. */
class SessionAnimationTopBottom final : public SessionAnimation
{
public:
    using SessionAnimation::SessionAnimation;
    int getStepInterval() const override;
    void step() override;
};

/** A lit row running down to the bottom row and back up to the top. */
class SessionAnimationTopBottomTop final : public SessionAnimation
{
public:
    using SessionAnimation::SessionAnimation;
    int getStepInterval() const override;
    void step() override;
};

/** A lit anti-diagonal running from the top left pad to the bottom right pad; dark steps
    follow it up to step rows x columns (at least one). */
class SessionAnimationTopleftBottomright final : public SessionAnimation
{
public:
    using SessionAnimation::SessionAnimation;
    int getStepInterval() const override;
    void step() override;
};

/** The session's animation timer: ticks the current animation on the timer source's thread
    (the message thread). Owned by the session. */
class SessionAnimationTimer final : public core::PumpedTimer
{
public:
    explicit SessionAnimationTimer (std::function<void()> onTick) : tick (std::move (onTick)) {}
    ~SessionAnimationTimer() override { stopTimerForGood(); }
    void timerCallback() override { tick(); }

private:
    const std::function<void()> tick;
};
} // namespace quelbrane_engine
