#pragma once

#include "control/centre/InstanceChoiceList.h"
#include "control/centre/StateChangeListener.h"
#include "control/controllables/ControlEntry.h"
#include "control/controllables/Controllable.h"
#include "control/controllables/Controls.h"
#include "control/controllers/ControllerMapping.h"
#include "control/listeners/ConcurrentListenerList.h"
#include "control/modifiers/Modifiers.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/Singleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace control
{
/** The one hub of the command and state bus. It owns the catalogue of every
    published control, the modifier and register banks, the command manager
    that turns "app" controls into menu and key commands, the controller
    mapping table, the take-over bookkeeping, and two threads: one registers
    newly built controllables ("ControlCenter::RegisterControllables"), the
    other delivers states to listeners ("ControlCenterImplControlStateOut").

    The program object owns exactly one; `getInstanceWithoutCreating` finds it
    (the process-wide service pattern, for an instance owned elsewhere: there
    is no creating `getInstance`). As a controllable its controls are the
    modifier and register channels plus every catalogued control, and its
    chain starts at the root controllable.

    Threads:
    - Commands (`performAction`) and queries come from any thread and take no
      centre lock. "app" commands always run on the message thread: a caller on
      another thread posts the command there and waits for its result; it gives
      up (false) when the centre shuts down, when its own thread is asked to
      exit, when the message loop has stopped, or when the message thread has
      not started the command within `appCommandStartTimeoutMs`.
    - `postControlState` may be called from any thread, the audio thread
      included. A real-time thread (one marked with core::ScopedRealtimeThread,
      as the audio callback is) has a lock-free, allocation-free ring of its
      own: its post never blocks or allocates, and a state the full ring cannot
      take, or one holding text (which would allocate when copied), is refused
      and counted (`getNumDroppedStates`). Other threads post through a shared
      ring, then a locked queue that grows as needed. Every post takes a
      ticket, and the state thread delivers in ticket order, so each producer's
      states arrive in the order it posted them, none coalesced. The enabled
      checks run on the state thread.
    - States, refreshes and take-over notices issued while the registration
      thread runs are held and delivered once it has ended. The queues are the
      hold: the state thread takes nothing from them meanwhile, and the locked
      queue takes at most `maxHeldStates`, so they refuse (and count) what does
      not fit. When states were refused that way, the current state of every
      output is posted again after the held ones, so no final value is lost.
    - Controllables the centre uses on its own threads (the delivery checks,
      which walk the chain, and the registration passes) stay usable until
      `unregisterControllable` has returned: an owner unlinks, unregisters,
      then deletes. The same holds for the root and the commands and queries
      other threads make through the centre: each counts itself while it walks
      from the root, and a root that is unregistered or replaced is let go only
      once the calls that may have read it have ended (waiting at most
      `rootCallWaitLimitMs`; a call on the releasing thread itself is not
      waited for). The program stops state delivery (`stopStateDelivery`)
      before the root and the main editor go.
    - Take-over listeners, the take-over timers, menus and the command manager
      are message-thread only.
    - No lock is held while listeners are called (a removed listener is never
      called again, see ConcurrentListenerList). The only lock held while
      calling out is the one that keeps controllables in use (above), around
      the short queries of a delivery check or a registration pass; the
      registration and state-queue locks may be taken inside it, never the
      other way round.
*/
class ControlCenter : public core::Singleton<ControlCenter>,
                      public Controllable,
                      public Modifiable,
                      public RegistersListener,
                      private juce::AsyncUpdater,
                      private juce::MultiTimer,
                      private juce::Thread
{
public:
    /** Told on the message thread when a controller's value differs from the
        control it drives (and again, with equal values, once it has caught up
        or 1000 ms after its last mismatch). */
    class TakeOverListener
    {
    public:
        virtual ~TakeOverListener() = default;
        virtual void takeOverStateChanged (const ControlAddress& address, const ControlValue& controllerValue,
                                           const ControlValue& controlValue) = 0;
    };

    /** Told once, on the message thread, when the registration thread has ended. */
    class RegisterControllableListener
    {
    public:
        virtual ~RegisterControllableListener() = default;
        virtual void controllablesRegistered() = 0;
    };

    struct TakeOverEntry
    {
        ControlAddress address;
        ControlValue controllerValue;
        ControlValue controlValue;
    };

    static constexpr juce::CommandID quitCommandId = 0x1001;
    static constexpr int takeOverTimeoutMs = 1000;
    static constexpr int chainLimit = 101;

    /** How many states each ring holds: the real-time threads' and the shared one. */
    static constexpr int ringCapacity = 4096;
    /** How many states the locked queue takes while registration holds them. */
    static constexpr int maxHeldStates = 16384;

    /** Message thread. The state thread starts at once; take-over is disabled.
        The new centre is the one `getInstanceWithoutCreating` finds. */
    ControlCenter();
    /** Message thread, last at shutdown. States still queued are dropped. */
    ~ControlCenter() override;

    //==============================================================================
    // Registration and structure

    /** Queues a controllable for the registration thread and starts that thread
        when it is not running. Once the first registration has ended, a later
        start makes one pass over what is queued and ends by itself. */
    void registerControllable (Controllable* controllable);
    /** Asks the registration thread to make its final pass and end (the
        program's start-up does this once the main component has registered
        the engine's controllables). */
    void finishRegistration();
    /** Forgets a controllable that is about to be destroyed: it leaves the
        registration buffers and stops being the root, and the call returns only
        once no delivery check or registration pass still uses it (waiting for
        the one in progress, which lasts a few short queries). Its owner unlinks
        it from the chain first and deletes it afterwards. Any thread; called
        from inside a query the centre is making, it does not wait (it would
        wait for itself). */
    void unregisterControllable (Controllable* controllable);
    /** Message thread. Returns once no delivery check, command or query walks from the
        old root. */
    void setRootControllable (Controllable* root);
    Controllable* getRootControllable() const noexcept;
    /** While the registration thread runs the listener waits for its end;
        otherwise it is told at once, on the caller's thread. */
    void addRegisterControllableListener (RegisterControllableListener* listener);
    /** Takes a waiting listener out (one that is destroyed before registration ends). */
    void removeRegisterControllableListener (RegisterControllableListener* listener);
    /** Message thread: registers every command of the target with the command manager. */
    void registerCommandTarget (juce::ApplicationCommandTarget* target);
    bool isRegistrationThreadRunning() const;
    bool isOnRegistrationThread() const;

    //==============================================================================
    // The centre as a controllable

    int getNumControls() override;
    bool getControlDescription (int index, ControlDescription& description) override;
    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override;
    bool handleAction (const ControlCommand& command, const Modifiers& modifiers) override;
    Controllable* getNextControllable() override;
    bool findControlDescription (const ControlAddress& address, ControlDescription& description) override;
    bool getControlValue (const ControlAddress& address, ControlValue& value) override;
    void controlStateChanged (const ControlState&) override {}
    bool isEnabled (const ControlAddress& address) override;

    //==============================================================================
    // Queries

    /** The found description's value type, -1 when none. */
    int32_t getControlValueType (const ControlAddress& address);
    /** The found description's text, or its name when the text is empty. */
    juce::String getControlText (const ControlAddress& address);
    /** The catalogued context of the address, after instance substitution. */
    juce::String getControlDisplayName (const ControlAddress& address);
    bool isControlLearnable (const ControlAddress& address);
    /** The category catalogued for the exact address, or "[nil]". */
    juce::String getFamilyName (const ControlAddress& address);
    /** Every distinct non-empty category, ascending. */
    juce::StringArray getFamilyNames();
    /** The instances of the family in the first category that has any, ascending,
        with `Current` and `Any` added when there are several. */
    std::vector<uint8_t> getFamilyInstances (ControlFamily family);
    std::vector<uint8_t> getFamilyNameInstances (const juce::String& category);
    juce::String getFamilyInstanceName (ControlFamily family, ControlInstance instance) const;
    std::vector<ControlAddress> getFamilyControls (const juce::String& context, ControlInstance instance);
    std::vector<ControlAddress> getControlsOfFamily (const juce::String& category, ControlInstance instance);
    /** For a mapping with exactly one target that is a "ctl" control: one
        choice per instance of its family, the target's instance selected. */
    void fillInstanceChoices (const std::vector<ControlCommand>& mappingTargets, InstanceChoiceList& choices);
    std::vector<ControlAddress> getModifierAddresses();
    /** Message thread: the "app" addresses of the command manager's commands in the category. */
    std::vector<ControlAddress> getCommandsInCategory (const juce::String& category);
    /** Rebuilds the family display-name table from the catalogue. */
    void buildFamilyNames();

    //==============================================================================
    // States and take-over

    /** Any thread, the audio thread included; see the class comment. */
    void postControlState (const ControlState& state);
    void publishAllStates() { refreshStates (0); }
    void refreshStates (int32_t sourceId);
    /** Applies a command to a normal-value input control with take-over; the
        control's getValue and setValue are the getter and setter. */
    void applyNormalAction (NormalValueControl& control, const ControlCommand& command, ControlValue& storedValue);
    void queueTakeOverState (const ControlAddress& address, const ControlValue& controllerValue);
    /** Any thread: the address must be picked up again (its take-over state becomes
        0, the entry made when there is none). Input mapping sets call it for the
        controls a controller element drives under another modifier state. */
    void resetTakeOverState (const ControlAddress& address);
    /** Any thread: the take-over state kept for the address; none when there is no entry. */
    std::optional<int32_t> getTakeOverState (const ControlAddress& address);
    void enableTakeOver() noexcept { takeOverDisabled = false; }
    bool isTakeOverEnabled() const noexcept { return ! takeOverDisabled.load(); }
    /** Message thread. */
    void addTakeOverListener (TakeOverListener* listener);
    void removeTakeOverListener (TakeOverListener* listener);
    /** Any thread. Once removal has returned the listener is not called again. */
    void addStateChangeListener (StateChangeListener* listener);
    void removeStateChangeListener (StateChangeListener* listener);
    /** Stops the state thread for good (a delivery in progress finishes; what
        is queued, and what is posted afterwards, is dropped). The program's
        shutdown calls it before the main window and the root go. */
    void stopStateDelivery();
    bool isDeliveringStates() const;

    //==============================================================================
    // Modifiers, registers, controller mappings and menus

    bool defineModifierChannel (Channel<Mod> channel, const juce::String& name, const juce::String& description, int32_t valueType);
    void resetModifier (Channel<Mod> channel);
    void addModifierListener (Modifiable* listener);
    void removeModifierListener (Modifiable* listener);
    Modifiers& getModifiers() noexcept;
    Registers& getRegisters() noexcept;

    void addControllerMapping (core::Ref<ControllerMapping> mapping);
    /** The index-th mapping of the kind in insertion order; empty past the end. */
    core::Ref<ControllerMapping> getControllerMapping (int kind, int index);
    int getControllerMappingCount (int kind);
    void clearControllerMappings();

    /** Message thread: adds an application command to a menu, with the
        keyboard mappings' shortcut and the "..." label rule. */
    void addCommandItem (juce::PopupMenu& menu, juce::CommandID commandId, const juce::String& displayName);
    juce::ApplicationCommandManager& getCommandManager() noexcept;
    /** Message thread: the root controllable, else the command manager's default target. */
    juce::ApplicationCommandTarget* getCommandTarget();

    void modifierChanged (Channel<Mod> channel, const ControlValue& value) override;
    void registerChanged (Channel<Reg> channel, const ControlValue& value) override;

    //==============================================================================
    /** The longest a root's release waits for the calls walking from it (a call that
        takes longer is a fault of its own; the wait then gives up, asserting). */
    static constexpr double rootCallWaitLimitMs = 2000.0;
    /** How long a caller off the message thread waits for an "app" command to start. */
    void setAppCommandStartTimeout (int milliseconds) noexcept { appCommandStartTimeoutMs = milliseconds; }
    /** States that were held or are queued but not yet delivered (tests, diagnostics). */
    int getNumUndeliveredStates() const;
    /** How many times the state thread has delivered a state (tests, benchmarks). */
    int64_t getNumDeliveredStates() const;
    /** States refused: by a full real-time ring, by the hold while registering,
        after delivery has stopped, or from a real-time thread because they hold
        text (tests, diagnostics). */
    int64_t getNumDroppedStates() const;
    /** Message thread: the ids of the running take-over timers, ascending (tests, diagnostics). */
    std::vector<int32_t> getTakeOverTimerIds() const;

    class Impl;

private:
    friend class core::Singleton<ControlCenter>;
    // Owned by the program: never made on demand nor deleted through the service.
    using core::Singleton<ControlCenter>::getInstance;
    using core::Singleton<ControlCenter>::deleteInstance;

    class AppCommandCall;

    struct TakeOverTimer
    {
        ControlAddress address;
        int32_t id;
    };

    // Registration thread body and its end.
    void run() override;
    bool registerControls (Controllable& controllable);
    void handleAsyncUpdate() override;
    void timerCallback (int timerId) override;

    /** Waits until no command or query walks from a root that was just released (see
        the class comment), at most rootCallWaitLimitMs. */
    void waitForRootCalls();
    bool performApplicationCommand (const ControlCommand& command);
    static bool mayRunApplicationCommandsHere();
    bool invokeApplicationCommand (juce::CommandID commandId);
    bool deliverState (const ControlState& state);
    bool passesDeliveryChecks (const ControlState& state);
    void refreshStatesAfterDrops();
    std::unique_lock<core::CheckedMutex> waitForControllableUsers();
    void drainTakeOverQueue();
    void tellTakeOverListeners (const TakeOverEntry& entry);
    void registerPendingCommandInfos();
    void runDeferredRefreshes();
    template <typename Visitor>
    bool walkChain (const ControlAddress& address, ControlValue& value, Visitor&& decide);
    static std::vector<uint8_t> instancesOf (const std::vector<ControlEntry>& entries, ControlFamily family, bool anyFamily);

    ConcurrentListenerList<StateChangeListener> stateListeners;
    std::unique_ptr<Impl> impl;

    std::atomic<bool> takeOverDisabled { true };
    core::CheckedMutex takeOverQueueLock;
    std::deque<TakeOverEntry> takeOverQueue;
    std::vector<TakeOverTimer> takeOverTimers;
    core::CheckedMutex takeOverTablesLock;
    std::map<ControlAddress, ControlValue> lastControllerValues;
    std::map<ControlAddress, int32_t> takeOverStates;
    std::vector<TakeOverListener*> takeOverListeners;

    // Held by the state thread around a delivery check and by the registration
    // thread around a pass; taken by unregisterControllable to wait for them.
    // The flag marks a thread that holds it: a controllable removed from inside
    // one of their queries must not wait for the query it is in.
    core::CheckedMutex controllablesInUseLock;
    inline static thread_local bool usingControllables = false;
    mutable core::CheckedMutex registrationLock;
    std::vector<Controllable*> pendingControllables;
    std::vector<Controllable*> processingControllables;
    std::vector<RegisterControllableListener*> waitingRegistrationListeners;
    std::vector<juce::ApplicationCommandInfo> pendingCommandInfos;
    std::vector<int32_t> deferredRefreshes;
    std::atomic<bool> registrationActive { false };
    std::atomic<bool> finishRequested { false };
    std::atomic<bool> familyNamesStale { false };
    std::atomic<bool> droppedWhileRegistering { false };
    bool registrationEndedOnce = false;

    std::atomic<bool> shuttingDown { false };
    std::shared_ptr<std::atomic<ControlCenter*>> liveToken;
    std::atomic<int> appCommandStartTimeoutMs { 5000 };

    JUCE_DECLARE_NON_COPYABLE (ControlCenter)
};
} // namespace control
