#pragma once

#include "engine/session/Fx.h"
#include "engine/session/SessionPackLibrary.h"
#include "skin/core/DataSourceListener.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

namespace sorvane
{
class DataSourceBase;
}

namespace quelbrane_engine
{
/** The focused effect slot (family 32 "FocusedFx", instance 1): one controllable standing
    for whichever effect slot has the focus (0 the master, i column i - 1). It has a slot's
    thirteen controls plus "Focus" (14); every action and value query on the thirteen is
    forwarded to the focused slot under that slot's own address, so the slot posts each
    change once under its own address and once under this one. It keeps the skin's list
    "data://focusedFxNames" selected on the focused slot's effect kind and selects the kind
    the performer picks there (a selection it made itself, delivered late, is no pick). Its
    own slot part (index -1) has no mini effect and no rows.

    Owned by the session (made through its parts factory after the slots and the session's
    slot list, deleted after them); at teardown it and the slots leave the control centre,
    then the session clears its focus, before the slots go.

    Threads:
    - Construction, the names source and its notifications, and destruction on the message
      thread; the names selection made for a change on another thread is done there by the
      focused effect's asynchronous update.
    - Forwarded actions and value queries on the acting thread (message, MIDI input,
      remote-control threads), under `lock`, which a focus change holds too: no focus
      change runs between the address rewrite and the target's call. The lock is
      re-entrant (a focus change publishes the target's states through the forwarding on
      the same thread) and blocking, so no control may reach the focused effect from the
      audio thread.
    - isFocused reads one atomic and takes no lock, so a slot's state post never waits for
      a forwarding in progress. */
class FocusedFx : public Fx,
                  public sorvane::DataSourceListener,
                  public FocusedFxTarget
{
public:
    /** Focus indexes outside 0..maxFocus are ignored. */
    static constexpr int maxFocus = 20;
    static constexpr const char* namesSourceUri = "data://focusedFxNames";

    /** Identity (32, 1, "FocusedFx"), controls 1-13 and "Focus", the control centre and the
        mapper, focus 0; then, when the data-source registry exists, it follows
        "data://focusedFxNames" (a placeholder until the real list registers). The session's
        slots exist already (focus 0 finds the master). Message thread. */
    FocusedFx (DeviceMapper& mapper, Session& session);
    /** Leaves the names source first. Message thread. */
    ~FocusedFx() override;

    /** "Focus" (14): the slot to follow (0..20); the session's slot of that index becomes
        the target (none past the session's slots). With a target, every state of controls
        1-14 is posted under family 32 and the names list selects the target's kind. */
    void setFocus (std::int32_t index);
    std::int32_t getFocus() const noexcept { return focusIndex.load(); }
    /** No target and no focus index; posts nothing. */
    void clearFocus();
    /** Whether slot is the target's index. Any thread, lock-free. */
    bool isFocused (int slot) const noexcept;
    /** The slot forwarded to; null without one. */
    Fx* getTarget() const noexcept { return target.load(); }

    /** Selects the target's current kind in the names source (notifying its listeners);
        nothing without the registry, the source or a target. Message thread; from another
        thread it is done there by the update. */
    void updateNamesSelection();
    /** The names source followed; null when the registry did not exist. Message thread. */
    sorvane::DataSourceBase* getNamesSource() const noexcept { return namesSource; }

    // FocusedFxTarget (pack loading)
    void focusSlot (int slot) override;

    // control::Controlled: controls below focusControl are forwarded.
    bool performAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override;
    bool handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override;
    bool getControlValue (const control::ControlAddress& address, control::ControlValue& value) override;

    // sorvane::DataSourceListener (message thread)
    void dataSourceChanged (sorvane::DataSourceBase& source) override;
    void dataSourceSelectionChanged (sorvane::DataSourceBase& source) override;
    void dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& replacement) override;
    void dataSourceDeleted (sorvane::DataSourceBase& source) override;

private:
    /** Runs updateNamesSelection on the message thread for a change made elsewhere. */
    class NamesUpdate final : public juce::AsyncUpdater
    {
    public:
        explicit NamesUpdate (FocusedFx& focused) : owner (focused) {}
        ~NamesUpdate() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.updateNamesSelection(); }

    private:
        FocusedFx& owner;
    };

    /** A focused address of a slot control (number below focusControl). */
    static bool isForwarded (const control::ControlAddress& address) noexcept;
    /** The address with the target's family and instance. Under lock. */
    control::ControlAddress rewrite (const control::ControlAddress& address) const;
    /** The names source's selection picked a kind for the target. */
    void namesChanged (sorvane::DataSourceBase& source);
    void leaveNamesSource();

    // Guards target, the focus index and the target's identity against a forwarding in
    // progress (recursive: a focus change queries the target's values through it).
    juce::CriticalSection lock;
    std::atomic<Fx*> target { nullptr };
    std::atomic<std::int32_t> focusIndex { -1 };
    // The target's slot index while a target is set, else -1: the one value isFocused reads.
    std::atomic<int> targetSlot { -1 };
    int targetFamily = slotFamily;
    int targetInstance = 0;
    // Message thread only.
    sorvane::DataSourceBase* namesSource = nullptr;
    // The index the focused effect last selected in the names source itself (or the
    // performer's pick it carried out): a selection equal to it is no new pick.
    int ownSelection = -1;
    NamesUpdate namesUpdate { *this };

    JUCE_DECLARE_NON_COPYABLE (FocusedFx)
};
} // namespace quelbrane_engine
