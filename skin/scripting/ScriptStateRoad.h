#pragma once

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "framework/settings/SettingsManager.h"
#include "skin/core/DataSourceListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace sorvane
{
/** The road from the program back to the skin's scripts: control states, setting changes,
    data-source selections and key presses become calls of the script functions that the
    page registered for them. The script manager owns one and forwards the script
    functions' register and unregister calls to it.

        ScriptStateRoad road ([&] (auto& code, auto& event) { manager.executeScript (code, event); },
                              [] (auto& text, int level) { console.addMessage (text, level); });
        road.setControlCenter (&centre);
        road.setAliasTranslator (&aliases);
        road.registerCommandHandler ("rec", "onRec");   // onRec('rec', true); when rec goes on

    Every call is handed to the runner as finished script text, to be run asynchronously:
    the road never waits for a script. Every text put into a call (alias, URI, key
    description, setting name and value, String state) goes through escapeScriptText, so
    it arrives as that exact text and never becomes code; the handler names come from the
    page's own scripts and are put in as they are.

    Control states come on the control centre's state thread. The road copies each into a
    queue and wakes its own thread "GuiActionManager::stateChangeThread", which asks the
    message thread to drain the queue; there, in arrival order, each state updates the
    layout components bound to its address and runs the command handlers registered for
    it. Neither the centre's thread nor the road's thread ever waits for the message thread.

    Threads: the register and unregister operations may be called from any thread (the
    script functions run on the script thread); one lock guards the five registries, and
    handlers are copied out of it before they are run. Everything else, construction and
    destruction included, is message-thread only, except controlStateChanged. The owner
    destroys the road once the script thread no longer calls it. */
class ScriptStateRoad : public control::StateChangeListener,
                        public control::ControlCenter::TakeOverListener,
                        public control::ControlCenter::RegisterControllableListener,
                        public settings::SettingsListener,
                        public DataSourceListener,
                        public juce::KeyListener
{
public:
    /** Runs script text asynchronously under an event name (the manager's executeScript). */
    using ScriptRunner = std::function<void (const juce::String& code, const juce::String& eventName)>;
    /** Writes a console line: the text and its level (3 a warning). */
    using ConsoleWriter = std::function<void (const juce::String& text, int level)>;

    static constexpr int warningLevel = 3;
    /** How long the destructor waits for the state thread to stop. */
    static constexpr int stateThreadStopTimeoutMs = 5000;
    static constexpr const char* stateThreadName = "GuiActionManager::stateChangeThread";

    ScriptStateRoad (ScriptRunner runScript, ConsoleWriter console);
    /** Leaves the centre, the settings and the data sources, then stops the state thread. */
    ~ScriptStateRoad() override;

    //==============================================================================
    // What the road listens to (message thread)

    /** Listens to the centre's states and take-over notices (null leaves the current one). */
    void setControlCenter (control::ControlCenter* centre);
    /** The program settings: their changes reach setting handlers, and republishAll asks
        them for every key again. Null leaves them. */
    void setSettingsManager (settings::SettingsManager* settings);
    /** Keeps the translator; when it changed, resolves the pending command handlers, calls
        the translator-changed callback and republishes every state and setting. */
    void setAliasTranslator (control::AliasTranslator* translator);
    control::AliasTranslator* getAliasTranslator() const noexcept { return aliasTranslator.load(); }

    /** Called by setAliasTranslator between the resolution and the republication (the
        manager replays the control dispatches that waited for a translator). */
    void setTranslatorChangedCallback (std::function<void()> callback);
    /** Called for each bound widget that is a slider after a state has been given to it,
        so that its value-changed handler runs as if it had moved. */
    void setSliderStateCallback (std::function<void (juce::Slider&)> callback);
    /** Shows a controller's value as a second, ghost thumb on a bound widget (given the
        widget and the value's normal). Without one, take-over notices change nothing. */
    void setGhostValueCallback (std::function<void (juce::Component& widget, double normal)> callback);

    //==============================================================================
    // Registries (any thread)

    void registerCommandHandler (const juce::String& addressText, const juce::String& handler);
    void unregisterCommandHandler (const juce::String& addressText, const juce::String& handler);
    void registerSettingHandler (const juce::String& key, const juce::String& handler);
    void unregisterSettingHandler (const juce::String& key, const juce::String& handler);
    void registerDatasourceSelectionHandler (const juce::String& uri, const juce::String& handler);
    void unregisterDatasourceSelectionHandler (const juce::String& uri, const juce::String& handler);
    void registerKeyPressHandler (const juce::String& keyDescription, const juce::String& handler);
    void unregisterKeyPressHandler (const juce::String& keyDescription, const juce::String& handler);

    /** Moves the pending command handlers whose text now resolves to the resolved table and
        posts their control's current state, so that each is called with it. */
    void resolvePendingCommandHandlers();
    /** Asks the centre to publish every output state and the settings to report every key.
        Message thread. */
    void republishAll();
    /** Reload: empties the five registries and leaves the data sources. Registrations
        deferred before it are dropped. Message thread. */
    void clearScriptState();

    struct RegistrySizes
    {
        int commandHandlers = 0, pendingCommandHandlers = 0, settingHandlers = 0, dataSourceSelectionHandlers = 0,
            keyPressHandlers = 0;
    };
    RegistrySizes getRegistrySizes() const;

    //==============================================================================
    // States

    /** Any thread: off the message thread the state is queued for the message thread. */
    void controlStateChanged (const control::ControlState& state) override;
    /** Message thread: delivers the states queued so far, in arrival order. */
    void processStateQueue();
    /** States queued and not yet delivered, and the most ever queued at once (tests, benchmarks). */
    int getNumQueuedStates() const;
    int getMostQueuedStates() const noexcept { return mostQueued.load(); }

    //==============================================================================
    // Other listeners (message thread)

    void takeOverStateChanged (const control::ControlAddress& address, const control::ControlValue& controllerValue,
                               const control::ControlValue& controlValue) override;
    void controllablesRegistered() override;
    void settingChanged (settings::SettingsManager* settings, int key) override;
    void dataSourceSelectionChanged (DataSourceBase& source) override;
    /** Runs the handlers of the key's code; never consumes the key. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originator) override;

private:
    class StateThread;
    struct AliveToken
    {
        ScriptStateRoad* road;
    };

    void deliverOnMessageThread (const control::ControlState& state);
    /** The value a slider bound to the state's address is given (message thread). */
    control::ControlValue sliderValueOf (const control::ControlState& state) const;
    void updateBoundComponents (const control::ControlState& state);
    void deferCommandRegistration (bool registering, const juce::String& addressText, const juce::String& handler);
    void registerCommandHandlerNow (const juce::String& addressText, const juce::String& handler);
    void unregisterCommandHandlerNow (const juce::String& addressText, const juce::String& handler);
    void waitForRegistrationEnd();
    /** Without postOutputValues, controls that a republication covers get no extra state. */
    void resolvePending (bool postOutputValues);
    void run (const juce::String& code, const char* eventName) const;
    void leaveDataSources();
    static juce::String commandHandlerCall (const juce::String& handler, const juce::String& alias, const control::ControlValue& value);

    const ScriptRunner runner;
    const ConsoleWriter console;
    std::function<void()> translatorChanged;
    std::function<void (juce::Slider&)> sliderStateChanged;
    std::function<void (juce::Component&, double)> ghostValue;

    // Set on the message thread; the registrations read it on the script thread.
    std::atomic<control::ControlCenter*> controlCenter { nullptr };
    settings::SettingsManager* programSettings = nullptr;
    std::atomic<control::AliasTranslator*> aliasTranslator { nullptr };

    // The five registries; any thread, under registryLock. Within one key, entries keep
    // their registration order (multimap insertion appends to the equal range).
    juce::CriticalSection registryLock;
    std::multimap<control::ControlAddress, juce::String> commandHandlers;
    std::multimap<juce::String, juce::String> pendingCommandHandlers;
    std::multimap<juce::String, juce::String> settingHandlers;
    std::multimap<juce::String, juce::String> dataSourceSelectionHandlers;
    std::multimap<int, std::pair<juce::KeyPress, juce::String>> keyPressHandlers; // by key code alone
    // Bumped by every reload: a registration deferred before it is dropped.
    std::atomic<int> generation { 0 };

    // Set on the message thread while command handlers are run for one state; read on any
    // thread by the command registrations, which then defer themselves to after it.
    std::atomic<bool> deliveringStates { false };
    // Registrations and removals posted for after a delivery and not made yet.
    std::atomic<int> deferredChanges { 0 };
    bool processingQueue = false;

    // Centre's state thread (producer) -> message thread (consumer): the producer appends
    // under stateQueueLock; the message thread swaps the whole queue out under it and
    // delivers outside it, so a publisher never waits for handlers or widgets.
    mutable juce::CriticalSection stateQueueLock;
    std::deque<control::ControlState> incomingStates;
    std::unique_ptr<StateThread> stateThread;
    std::atomic<int> mostQueued { 0 };

    // Posted deferrals hold it weakly; reset on the message thread by the destructor, which
    // is where they run too, so they never find a destroyed road.
    std::shared_ptr<AliveToken> alive;

    JUCE_DECLARE_NON_COPYABLE (ScriptStateRoad)
};
} // namespace sorvane
