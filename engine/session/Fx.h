#pragma once

#include "control/controlled/Controlled.h"
#include "database/core/CollectionGenericElement.h"
#include "engine/session/SessionPackLibrary.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace samples
{
class SamplePack;
class SamplePackColumn;
class SampleSession;
} // namespace samples

namespace vorx
{
class MiniFx;
}

namespace quelbrane_engine
{
class DeviceMapper;
class Session;

/** One effect slot: the controllable face (family 31 "Fx", instance slot + 1) of one mini
    effect of the session's audio tree. Slot 0 is the master chain's, slot i the chain of
    column i - 1 (grid columns, then drumming columns). Through its thirteen controls it
    selects the effect kind, switches the effect on and off, latches it on (lock), moves X
    and Y and drives its chain's beat roll. A column slot keeps its effect settings in the
    column's "samplePackColumns" row, the master slot in the loaded pack's default
    "sampleSessions" row; both are read again when the rows load or change.

    Owned by the session (made through its parts factory when the per-column effect switch
    is on); the session gives it its mini effect after registering it and deletes it after
    the session processor's blocks no longer reach it and before the processor (which owns
    the mini effect).

    Threads:
    - Construction, registration, mini effect, rows, listeners and destruction on the
      message thread; row notifications arriving on another thread (a statement of an
      import or pack job) are handed to the message thread.
    - Control setters run on the thread that performs the action (message, MIDI input,
      remote-control threads; never the audio thread: the mini effect's setters lock).
      They change the mini effect and the roll, and post their states at once; the row
      writes, the focused names selection and the listener calls are made at once on the
      message thread and otherwise left as pending bits for the slot's asynchronous update
      there, which reads the values current then.
    - Getters: any thread but the audio thread. The lock, roll and mini-effect pointer are
      atomics; the roll's on flag and length change together under rollLock, which is held
      only for the few steps of one roll change (never on the audio thread). */
class Fx : public control::Controlled,
           public samples::CollectionGenericElement::Listener,
           public PackRowTarget,
           private juce::AsyncUpdater
{
public:
    /** Hears a slot's changes on the message thread. Every operation has an empty default
        body. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void effectKindChanged (int slot, int kind);
        virtual void onOffChanged (int slot, bool on);
        virtual void xChanged (int slot, double x);
        virtual void yChanged (int slot, double y);
    };

    /** Control numbers (the focused effect uses the same, plus focusControl). */
    enum FxControl : int
    {
        selectFxControl = 1,
        onOffControl = 2,
        lockControl = 3,
        paramXControl = 4,
        paramYControl = 5,
        rollOnOffControl = 6,
        rollLengthControl = 7,
        firstRollToggleControl = 8, // "ToggleRollOnesixteenth" .. "ToggleRollTwo" (8 .. 13)
        lastSlotControl = 13,
        focusControl = 14
    };

    static constexpr int slotFamily = 31;
    static constexpr int focusedFamily = 32;
    /** The roll lengths of the six toggles, in beats (control 8 + i takes entry i). */
    static constexpr std::array<double, 6> rollToggleLengths { 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0 };
    /** The toggle whose release keeps its length ("ToggleRollOneeighth"). */
    static constexpr int keptRollToggle = 1;
    /** The longest roll, in beats; "RollLength" takes (0, maxRollLength]. */
    static constexpr double maxRollLength = 2.0;
    /** A toggle reads true while the roll length is this close to its own. */
    static constexpr double rollToggleTolerance = 0.001;
    /** Lengths closer than this count as unchanged. */
    static constexpr double lengthTolerance = 0x1.0p-52;

    /** Keeps the slot index (0 master, i column i - 1; -1 for the focused effect). In the
        video edition the session's video object becomes a listener when it is one.
        Nothing is registered yet (registerControls). The session outlives the slot.
        Message thread. */
    Fx (DeviceMapper& mapper, Session& session, int slotIndex);
    /** Stops the update, leaves the video object and its rows. The session has taken it
        out of the control centre first. Message thread. */
    ~Fx() override;

    /** Identity (31, slot + 1, "Fx"), controls 1-13, then the control centre and the
        device mapper. Message thread. */
    void registerControls();

    /** The chain's mini effect (not owned; null for none). A mini effect is given a beat
        period of 2 beats at once and no action quantise. Message thread. */
    void setMiniFx (vorx::MiniFx* effect);
    vorx::MiniFx* getMiniFx() const noexcept { return miniFx.load(); }
    int getSlotIndex() const noexcept { return slotIndex; }

    /** Takes a "samplePackColumns" row (column slots) or a "samplePacks" row (the master:
        the pack's default session row) and applies its effect settings; another table or
        null drops every row and answers false. Message thread. */
    bool attachRow (const samples::Database::ItemPtr& item);
    /** PackRowTarget: attachRow. */
    void attachPackRow (const samples::Database::ItemPtr& row) override;
    /** Drops the column row (the grid was cleared). Message thread. */
    void releaseColumnRow();
    /** Whether the slot holds a column row, a pack row or a session row. Message thread. */
    bool hasColumnRow() const noexcept { return columnRow != nullptr; }
    bool hasPackRow() const noexcept { return packRow != nullptr; }
    /** The id of the held session row; -1 without one. Message thread. */
    std::int64_t getSessionRowId() const;

    /** Adds once (null ignored); listeners are told last added first. Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Posts ctl (31, slot + 1, 0, number) and, while this slot is the focused one, the
        same value under ctl (32, 1, 0, number). Any thread but the audio thread. */
    void postState (int number, const control::ControlValue& value);

    //==============================================================================
    // The controls. Setters: any control thread; getters: any thread but the audio thread.

    /** "SelectFxControl" (1): the mini effect's kind (position in its list). */
    void selectEffect (std::int32_t kind);
    /** The mini effect's kind; 0 without a mini effect. */
    std::int32_t getEffectKind() const;
    /** A kind change made on another thread still waits for its message-thread work (rows,
        names selection, listeners). Any thread. */
    bool isKindChangePending() const noexcept { return (pendingCalls.load() & kindCall) != 0; }
    /** "OnOffControl" (2): true while locked whatever is asked. */
    void setOn (bool on);
    bool isOn() const;
    /** "LockControl" (3): locking switches the effect on and keeps it on, unlocking
        switches it off. */
    void setLocked (bool shouldBeLocked);
    bool isLocked() const noexcept { return locked.load(); }
    /** "ParamX" (4), "ParamY" (5): the mini effect's X/Y (0 without one). */
    void setX (double x);
    double getX() const;
    void setY (double y);
    double getY() const;
    /** "RollOnOff" (6): switching the roll off also clears its length. */
    void setRollOn (bool on);
    bool isRollOn() const noexcept { return rollOn.load(); }
    /** "RollLength" (7): taken only within (0, 2] beats; never switches the roll on. */
    void setRollLength (double beats);
    double getRollLength() const noexcept { return rollLength.load(); }
    /** The roll toggles (8 + index): held, the roll plays at the toggle's length; released,
        it stops (the 1/8 toggle keeps its length). */
    void setRollToggle (int index, bool on);
    bool isRollToggleOn (int index) const noexcept;
    template <int index>
    void setRollToggleControl (bool on)
    {
        setRollToggle (index, on);
    }
    template <int index>
    bool getRollToggleControl() const noexcept
    {
        return isRollToggleOn (index);
    }

    //==============================================================================
    // Effect ids of the database

    /** The "effects" row id of a kind of slot 1's kind list (inserted when missing); -1 for
        kind -1 or a kind without a name. Message thread (it may write the database). */
    std::int64_t effectIdOfKind (int kind) const;
    /** The kind of a stored effect id: -1 for -1 or an id without a name, 0 for a name no
        longer in slot 1's kind list. */
    int kindOfEffectId (std::int64_t effectId) const;

    //==============================================================================
    // samples::CollectionGenericElement::Listener (the held rows; any thread that changed them)
    void elementReloaded (samples::CollectionGenericElement* element) override;
    void elementRemoved (samples::CollectionGenericElement* element) override;

protected:
    /** Registers controls 1-13 as this object's own (under the identity set before). */
    void registerSlotControls();
    /** With the control centre, then with the mapper under family and instance. */
    void enrol();
    /** Sets the identity a slot posts and registers under. */
    void setIdentity (int family, int instance, const juce::String& familyName);

    Session& getSession() const noexcept { return session; }
    /** On the message thread now (not inside a block a test renders there). */
    static bool onMessageThread();

private:
    /** Work left for the message thread (bits of pendingCalls). */
    enum PendingCall : std::uint32_t
    {
        kindCall = 1u << 0,         // names selection, "effectId", effectKindChanged
        onOffCall = 1u << 1,        // onOffChanged
        lockCall = 1u << 2,         // "effectLockParam"
        xCall = 1u << 3,            // "effectXParam", xChanged
        yCall = 1u << 4,            // "effectYParam", yChanged
        columnReloadCall = 1u << 5, // the column row changed elsewhere
        packReloadCall = 1u << 6,   // the pack row changed elsewhere
        sessionReloadCall = 1u << 7, // the session row changed elsewhere
        sessionRemovedCall = 1u << 8 // the session row was deleted elsewhere
    };

    /** At once on the message thread, else left for the update. */
    void callOnMessageThread (PendingCall call);
    void carryOut (PendingCall call);
    void handleAsyncUpdate() override;

    /** The four effect settings of a row. */
    struct RowSettings
    {
        std::int64_t effectId = -1;
        double x = 0.0, y = 0.0;
        bool lock = false;
    };

    /** Applies a row's settings: every one, or, for a row reloaded while held, only those
        that differ from what the slot last read from it or wrote into it (its own delayed
        save comes back as such a reload and must neither re-post nor undo a change a control
        thread made meanwhile). */
    void applyRowSettings (const RowSettings& stored, bool onlyChanged);
    /** reload: the held row was reloaded (only its changed settings apply). */
    void attachColumnRow (const samples::Database::ItemPtr& item, bool reload);
    void attachPackRowItem (const samples::Database::ItemPtr& item, bool reload);
    /** The session row follows the pack's default session; true when a new row was taken. */
    bool followDefaultSession();
    void dropSessionRow();
    void dropColumnRow();
    void dropPackRow();
    /** The pack row object is made again from its item and attached (which picks the
        pack's default session again). */
    void reattachPack();
    void sessionRowChanged();
    template <typename Row>
    void retireRow (std::unique_ptr<Row>& row);
    void sessionRowRemoved();
    /** Writes the current kind's id, X, Y or the lock into the held rows (delayed save). */
    void writeEffectId();
    void writeX();
    void writeY();
    void writeLock();
    /** Hands the roll to the session processor: the length while on, else 0. Under rollLock. */
    void applyRoll();
    template <typename Function>
    void forEachListener (Function&& f);
    /** The names of slot 1's effect kinds, in kind order. */
    std::vector<juce::String> getKindNames() const;

    DeviceMapper& deviceMapper;
    Session& session;
    const int slotIndex;

    // Identity: set before registration, read afterwards.
    int familyByte = slotFamily;
    int instanceByte = 0;

    // The session sets it on the message thread; control threads read it.
    std::atomic<vorx::MiniFx*> miniFx { nullptr };

    // Control threads set them; any thread reads them.
    // X and Y as last given: what the mini effect holds, or takes once a switch is done.
    std::atomic<double> heldX { 0.0 };
    std::atomic<double> heldY { 0.0 };
    std::atomic<bool> locked { false };
    std::atomic<bool> rollOn { false };
    std::atomic<double> rollLength { 0.0 };
    // Orders one roll change (flag, length and the processor's parameters) with another
    // made at the same time on another control thread.
    std::mutex rollLock;

    // Message thread only.
    std::unique_ptr<samples::SamplePackColumn> columnRow;
    std::unique_ptr<samples::SamplePack> packRow;
    std::unique_ptr<samples::SampleSession> sessionRow;
    // Rows let go of inside a row notification: the notifying element may be one that a
    // dropped row owns (a pack's session saving itself), so they are deleted from the next
    // update, once that element's call has returned.
    std::vector<std::unique_ptr<samples::CollectionGenericElement>> retiredRows;
    // The held row's settings as last read from it or written into it.
    RowSettings rowSettings;
    std::vector<Listener*> listeners;

    // The held rows' addresses, compared (never followed) by a notification of another
    // thread to tell which row it is about.
    std::atomic<const samples::CollectionGenericElement*> columnRowSeen { nullptr };
    std::atomic<const samples::CollectionGenericElement*> packRowSeen { nullptr };
    std::atomic<const samples::CollectionGenericElement*> sessionRowSeen { nullptr };

    // Control threads and row notifications to the message thread: bits set with fetch_or,
    // taken with one exchange by the update, so none is lost or carried out twice.
    std::atomic<std::uint32_t> pendingCalls { 0 };

    JUCE_DECLARE_NON_COPYABLE (Fx)
};
} // namespace quelbrane_engine
