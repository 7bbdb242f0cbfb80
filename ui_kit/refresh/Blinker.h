#pragma once

#include "ui_kit/refresh/RefreshManager.h"

namespace kelt
{
class Blinker;

/** Something that blinks in step with everything else on the same blinker.
    blink is called on the message thread, with the lock all blinkers share held. */
class BlinkingElement
{
public:
    BlinkingElement() = default;
    virtual ~BlinkingElement();

    /** The blinker's phase changed; true means on. */
    virtual void blink (bool on) = 0;

    /** Leaves the blinker, if any. Any thread, also while the blinker is being
        deleted on another. */
    virtual void stopBlinking();

    Blinker* getBlinker() const noexcept { return blinker.load(); }

private:
    friend class Blinker;
    std::atomic<Blinker*> blinker { nullptr };

    JUCE_DECLARE_NON_COPYABLE (BlinkingElement)
};

/** Flips one on/off phase every period and hands it to all its elements at the
    refresh manager's next tick, so all of them change in the same tick.

    addElement and removeElement may be called from any thread. They run under
    one re-entrant lock that all blinkers share, which blink also runs under (so
    an element may leave from inside blink) and which guards each element's link
    to its blinker: an element that stops blinking on another thread reaches its
    blinker only under that lock, and the blinker's destructor unlinks its
    elements under it, so the blinker is never reached once it is going. The
    timer runs exactly while there are elements; the first refresh after it
    starts shows the phase on. */
class Blinker : public juce::Timer,
                public Refreshable
{
public:
    explicit Blinker (int periodMs);
    Blinker (int periodMs, RefreshManager& manager);
    ~Blinker() override;

    void addElement (BlinkingElement* element);
    void removeElement (BlinkingElement* element);

    int getPeriodMs() const noexcept { return periodMs; }
    bool getPhase() const noexcept { return phase.load(); }
    int getNumElements() const;

    void timerCallback() override;
    void refresh (double tickTimeMs) override;

private:
    friend class BlinkingElement;
    static juce::CriticalSection& getLock();

    const int periodMs;
    std::atomic<bool> phase { false };
    juce::SortedSet<BlinkingElement*> elements;
};

/** The process-wide 500 ms blinker. */
class SlowBlinker : public Blinker,
                    public juce::DeletedAtShutdown
{
public:
    SlowBlinker() : Blinker (500) {}
    ~SlowBlinker() override { clearSingletonInstance(); }
    JUCE_DECLARE_SINGLETON (SlowBlinker, false)
};

/** The process-wide 300 ms blinker. */
class FastBlinker : public Blinker,
                    public juce::DeletedAtShutdown
{
public:
    FastBlinker() : Blinker (300) {}
    ~FastBlinker() override { clearSingletonInstance(); }
    JUCE_DECLARE_SINGLETON (FastBlinker, false)
};
} // namespace kelt
