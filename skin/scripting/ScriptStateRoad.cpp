#include "skin/scripting/ScriptStateRoad.h"

#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/ScriptText.h"

#include <charconv>
#include <cmath>
#include <set>
#include <vector>

namespace sorvane
{
namespace
{
// A letter's key code, whatever its case: JUCE compares key presses that way too, and a
// description ("ctrl + S") gives the upper case where a key event may give the lower.
int keyCodeOf (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    return (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
}
} // namespace
namespace state_road
{
/** A double as a script number literal, by the one rule. */
juce::String scriptNumber (double value)
{
    return sorvane::scriptNumber (value);
}

bool messageLoopStopping()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->hasStopMessageBeenSent();
}

/** Sets the flag for one scope. */
class ScopedFlag
{
public:
    explicit ScopedFlag (std::atomic<bool>& f) : flag (f) { flag = true; }
    ~ScopedFlag() { flag = false; }
    ScopedFlag (const ScopedFlag&) = delete;
    ScopedFlag& operator= (const ScopedFlag&) = delete;

private:
    std::atomic<bool>& flag;
};
} // namespace state_road

//==============================================================================
/** Hands queued states to the message thread: each wake-up asks for one drain there.
    Its waits are bounded so that it also ends once the message loop is stopping, and it
    never waits for the message thread itself (triggering an update only posts). */
class ScriptStateRoad::StateThread : public juce::Thread, private juce::AsyncUpdater
{
public:
    explicit StateThread (std::weak_ptr<AliveToken> token) : juce::Thread (stateThreadName), road (std::move (token)) {}
    ~StateThread() override { cancelPendingUpdate(); }

    /** Signals the thread to end and waits for it at most the time given; false when it
        did not end (it is then left alone, never killed). */
    bool stop (int timeoutMs)
    {
        signalThreadShouldExit();
        notify();
        return waitForThreadToExit (timeoutMs);
    }

private:
    static constexpr int idleWaitMs = 250;

    void run() override
    {
        while (! threadShouldExit() && ! state_road::messageLoopStopping())
            if (wait (idleWaitMs))
                triggerAsyncUpdate();
    }

    // Message thread; the road may be gone when a thread that would not stop was left behind.
    void handleAsyncUpdate() override
    {
        if (auto token = road.lock())
            token->road->processStateQueue();
    }

    const std::weak_ptr<AliveToken> road;
};

//==============================================================================
ScriptStateRoad::ScriptStateRoad (ScriptRunner runScript, ConsoleWriter consoleWriter)
    : runner (std::move (runScript)), console (std::move (consoleWriter)), alive (std::make_shared<AliveToken> (AliveToken { this }))
{
}

ScriptStateRoad::~ScriptStateRoad()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Once removed from the centre, controlStateChanged is not called again, so nothing
    // else touches the token, the queue or the thread below.
    setControlCenter (nullptr);
    setSettingsManager (nullptr);
    leaveDataSources();
    alive.reset();

    if (stateThread != nullptr && ! stateThread->stop (stateThreadStopTimeoutMs))
    {
        if (console)
            console (juce::String (stateThreadName) + " did not stop in time", warningLevel);
        // Left running rather than killed: it holds the road only weakly.
        stateThread.release();
    }
}

//==============================================================================
void ScriptStateRoad::setControlCenter (control::ControlCenter* centre)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* previous = controlCenter.load();
    if (centre == previous)
        return;

    if (previous != nullptr)
    {
        previous->removeStateChangeListener (this);
        previous->removeTakeOverListener (this);
        previous->removeRegisterControllableListener (this);
    }
    controlCenter = centre;
    if (centre != nullptr)
    {
        centre->addStateChangeListener (this);
        centre->addTakeOverListener (this);
        waitForRegistrationEnd();
    }
}

void ScriptStateRoad::setSettingsManager (settings::SettingsManager* settings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (settings == programSettings)
        return;
    if (programSettings != nullptr)
        programSettings->removeListener (this);
    programSettings = settings;
    if (programSettings != nullptr)
        programSettings->addListener (this);
}

void ScriptStateRoad::setAliasTranslator (control::AliasTranslator* translator)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (aliasTranslator.exchange (translator) == translator)
        return;

    // The republication below brings the outputs' values to the handlers resolved now.
    resolvePending (false);
    if (translatorChanged)
        translatorChanged();
    republishAll();
}

void ScriptStateRoad::setTranslatorChangedCallback (std::function<void()> callback)
{
    translatorChanged = std::move (callback);
}

void ScriptStateRoad::setSliderStateCallback (std::function<void (juce::Slider&)> callback)
{
    sliderStateChanged = std::move (callback);
}

void ScriptStateRoad::setGhostValueCallback (std::function<void (juce::Component&, double)> callback)
{
    ghostValue = std::move (callback);
}

//==============================================================================
void ScriptStateRoad::registerCommandHandler (const juce::String& addressText, const juce::String& handler)
{
    // Behind a deferred change, a later one waits its turn too: the last word stays last.
    if (deliveringStates.load() || deferredChanges.load() > 0)
    {
        deferCommandRegistration (true, addressText, handler);
        return;
    }
    registerCommandHandlerNow (addressText, handler);
}

void ScriptStateRoad::registerCommandHandlerNow (const juce::String& addressText, const juce::String& handler)
{
    bool waitForRegistration = false;
    {
        const juce::ScopedLock lock (registryLock);
        auto* translator = aliasTranslator.load();
        auto* centre = controlCenter.load();
        const bool registering = centre != nullptr && centre->isRegistrationThreadRunning();
        control::ControlAddress address;
        if (translator != nullptr && ! registering && translator->textToAddress (addressText, address) && address.isValid())
        {
            commandHandlers.emplace (address, handler);
        }
        else
        {
            // Resolved when the translator comes or the controllables have been registered.
            pendingCommandHandlers.emplace (addressText, handler);
            waitForRegistration = registering;
        }
    }
    if (! waitForRegistration)
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        waitForRegistrationEnd();
        return;
    }
    std::weak_ptr<AliveToken> token = alive;
    juce::MessageManager::callAsync ([token] {
        if (auto held = token.lock())
            held->road->waitForRegistrationEnd();
    });
}

void ScriptStateRoad::unregisterCommandHandler (const juce::String& addressText, const juce::String& handler)
{
    if (deliveringStates.load() || deferredChanges.load() > 0)
    {
        deferCommandRegistration (false, addressText, handler);
        return;
    }
    unregisterCommandHandlerNow (addressText, handler);
}

void ScriptStateRoad::unregisterCommandHandlerNow (const juce::String& addressText, const juce::String& handler)
{
    const juce::ScopedLock lock (registryLock);
    // A handler still waiting for its address goes too: once removed, it is never called.
    std::erase_if (pendingCommandHandlers,
                   [&] (const auto& entry) { return entry.first == addressText && entry.second == handler; });
    auto* translator = aliasTranslator.load();
    control::ControlAddress address;
    if (translator == nullptr || ! translator->textToAddress (addressText, address))
        return;
    std::erase_if (commandHandlers, [&] (const auto& entry) { return entry.first == address && entry.second == handler; });
}

void ScriptStateRoad::deferCommandRegistration (bool registering, const juce::String& addressText, const juce::String& handler)
{
    // The handlers of the state being delivered stay as they were; the change is made
    // once that delivery is over, unless a reload came first.
    // The changes go through the one message queue in the order they were made.
    ++deferredChanges;
    std::weak_ptr<AliveToken> token = alive;
    juce::MessageManager::callAsync ([token, registering, addressText, handler, postedIn = generation.load()] {
        auto held = token.lock();
        if (held == nullptr)
            return;
        auto& road = *held->road;
        if (road.generation.load() == postedIn)
        {
            if (registering)
                road.registerCommandHandlerNow (addressText, handler);
            else
                road.unregisterCommandHandlerNow (addressText, handler);
        }
        --road.deferredChanges;
    });
}

void ScriptStateRoad::waitForRegistrationEnd()
{
    // While registration runs the centre keeps the listener until it ends (once);
    // otherwise it calls it at once.
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* centre = controlCenter.load())
    {
        centre->removeRegisterControllableListener (this);
        centre->addRegisterControllableListener (this);
    }
}

void ScriptStateRoad::resolvePendingCommandHandlers()
{
    resolvePending (true);
}

void ScriptStateRoad::resolvePending (bool postOutputValues)
{
    auto* translator = aliasTranslator.load();
    if (translator == nullptr)
        return;

    std::set<control::ControlAddress> resolved;
    {
        const juce::ScopedLock lock (registryLock);
        for (auto entry = pendingCommandHandlers.begin(); entry != pendingCommandHandlers.end();)
        {
            control::ControlAddress address;
            if (translator->textToAddress (entry->first, address) && address.isValid())
            {
                commandHandlers.emplace (address, entry->second);
                resolved.insert (address);
                entry = pendingCommandHandlers.erase (entry);
            }
            else
            {
                ++entry;
            }
        }
    }

    // Outside the registry lock: the centre walks its controllables for the values.
    auto* centre = controlCenter.load();
    if (centre == nullptr)
        return;
    for (const auto& address : resolved)
    {
        control::ControlDescription description;
        if (! postOutputValues && centre->findControlDescription (address, description) && description.isOutput())
            continue;
        control::ControlValue value;
        if (centre->getControlValue (address, value))
            centre->postControlState (control::ControlState (address, value));
    }
}

void ScriptStateRoad::registerSettingHandler (const juce::String& key, const juce::String& handler)
{
    const juce::ScopedLock lock (registryLock);
    settingHandlers.emplace (key, handler);
}

void ScriptStateRoad::unregisterSettingHandler (const juce::String& key, const juce::String& handler)
{
    const juce::ScopedLock lock (registryLock);
    std::erase_if (settingHandlers, [&] (const auto& entry) { return entry.first == key && entry.second == handler; });
}

void ScriptStateRoad::registerDatasourceSelectionHandler (const juce::String& uri, const juce::String& handler)
{
    {
        const juce::ScopedLock lock (registryLock);
        dataSourceSelectionHandlers.emplace (uri, handler);
    }
    // A URI with no source yet gets the registry's placeholder, which hands its listeners
    // to the real source once that registers.
    DataSourceRegistry::getInstance().getDataSource (uri).addListener (*this, true);
}

void ScriptStateRoad::unregisterDatasourceSelectionHandler (const juce::String& uri, const juce::String& handler)
{
    bool lastOfUri = false;
    {
        const juce::ScopedLock lock (registryLock);
        const auto before = dataSourceSelectionHandlers.size();
        std::erase_if (dataSourceSelectionHandlers, [&] (const auto& entry) { return entry.first == uri && entry.second == handler; });
        lastOfUri = dataSourceSelectionHandlers.size() != before && dataSourceSelectionHandlers.count (uri) == 0;
    }
    if (lastOfUri)
        if (auto* registry = DataSourceRegistry::getInstanceWithoutCreating())
            if (auto* source = registry->findDataSource (uri))
                source->removeListener (*this);
}

void ScriptStateRoad::registerKeyPressHandler (const juce::String& keyDescription, const juce::String& handler)
{
    const auto key = juce::KeyPress::createFromDescription (keyDescription);
    if (! key.isValid())
        return;
    const juce::ScopedLock lock (registryLock);
    keyPressHandlers.emplace (keyCodeOf (key), std::make_pair (key, handler));
}

void ScriptStateRoad::unregisterKeyPressHandler (const juce::String& keyDescription, const juce::String& handler)
{
    const auto key = juce::KeyPress::createFromDescription (keyDescription);
    if (! key.isValid())
        return;
    const juce::ScopedLock lock (registryLock);
    std::erase_if (keyPressHandlers, [&] (const auto& entry) { return entry.second.first == key && entry.second.second == handler; });
}

void ScriptStateRoad::republishAll()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* centre = controlCenter.load())
        centre->publishAllStates();
    if (programSettings != nullptr)
        programSettings->sendAllTo (this);
}

void ScriptStateRoad::clearScriptState()
{
    JUCE_ASSERT_MESSAGE_THREAD
    leaveDataSources();
    const juce::ScopedLock lock (registryLock);
    ++generation;
    commandHandlers.clear();
    pendingCommandHandlers.clear();
    settingHandlers.clear();
    dataSourceSelectionHandlers.clear();
    keyPressHandlers.clear();
}

void ScriptStateRoad::leaveDataSources()
{
    auto* registry = DataSourceRegistry::getInstanceWithoutCreating();
    if (registry == nullptr)
        return;

    std::set<juce::String> uris;
    {
        const juce::ScopedLock lock (registryLock);
        for (const auto& entry : dataSourceSelectionHandlers)
            uris.insert (entry.first);
    }
    for (const auto& uri : uris)
        if (auto* source = registry->findDataSource (uri))
            source->removeListener (*this);
}

ScriptStateRoad::RegistrySizes ScriptStateRoad::getRegistrySizes() const
{
    const juce::ScopedLock lock (registryLock);
    return { (int) commandHandlers.size(), (int) pendingCommandHandlers.size(), (int) settingHandlers.size(),
             (int) dataSourceSelectionHandlers.size(), (int) keyPressHandlers.size() };
}

//==============================================================================
void ScriptStateRoad::controlStateChanged (const control::ControlState& state)
{
    // Refreshes asked for by one client (a non-zero source) are not the page's business.
    if (state.getSource() != 0 || aliasTranslator.load() == nullptr)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        deliverOnMessageThread (state);
        return;
    }
    if (state_road::messageLoopStopping())
        return;

    // Centre's state thread -> message thread: see stateQueueLock.
    const juce::ScopedLock lock (stateQueueLock);
    incomingStates.push_back (state);
    const int queued = (int) incomingStates.size();
    if (queued > mostQueued.load())
        mostQueued = queued;
    if (stateThread == nullptr)
    {
        stateThread = std::make_unique<StateThread> (alive);
        stateThread->startThread();
    }
    stateThread->notify();
}

void ScriptStateRoad::processStateQueue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A widget that runs a modal loop while it takes its state could bring the next drain
    // in here; the drain in progress goes on instead, in order.
    if (processingQueue)
        return;

    {
        const juce::ScopedValueSetter<bool> busy (processingQueue, true);
        std::deque<control::ControlState> draining;
        {
            const juce::ScopedLock lock (stateQueueLock);
            draining.swap (incomingStates);
        }
        for (const auto& state : draining)
            deliverOnMessageThread (state);
    }

    // States that came while draining were woken for; a nested drain may have swallowed
    // that wake-up, so ask again.
    const juce::ScopedLock lock (stateQueueLock);
    if (! incomingStates.empty() && stateThread != nullptr)
        stateThread->notify();
}

int ScriptStateRoad::getNumQueuedStates() const
{
    const juce::ScopedLock lock (stateQueueLock);
    return (int) incomingStates.size();
}

void ScriptStateRoad::deliverOnMessageThread (const control::ControlState& state)
{
    updateBoundComponents (state);

    std::vector<juce::String> handlers;
    {
        const juce::ScopedLock lock (registryLock);
        const auto range = commandHandlers.equal_range (state.getAddress());
        for (auto entry = range.first; entry != range.second; ++entry)
            handlers.push_back (entry->second);
    }
    if (handlers.empty())
        return;

    auto* translator = aliasTranslator.load();
    const auto alias = translator != nullptr ? translator->addressToText (state.getAddress()) : juce::String();

    const state_road::ScopedFlag delivering (deliveringStates);
    for (const auto& handler : handlers)
    {
        const auto code = commandHandlerCall (handler, alias, state.getValue());
        if (code.isNotEmpty())
            run (code, "controlstateChanged");
    }
}

control::ControlValue ScriptStateRoad::sliderValueOf (const control::ControlState& state) const
{
    // Sliders and knobs take Normal values only. A Real control that carries a range (a
    // column's gain in dB) is sent to by a slider as a share of that range, so its state
    // comes back to the slider the same way; any other Real state reaches it unchanged.
    const auto& value = state.getValue();
    auto* centre = controlCenter.load();
    control::ControlDescription description;
    if (! value.isReal() || centre == nullptr || ! centre->findControlDescription (state.getAddress(), description)
        || ! description.hasRange() || ! (description.maximum > description.minimum))
        return value;
    return control::ControlValue::normal (
        juce::jlimit (0.0, 1.0, (value.getReal() - description.minimum) / (description.maximum - description.minimum)));
}

void ScriptStateRoad::updateBoundComponents (const control::ControlState& state)
{
    auto* layout = LayoutManager::getInstanceWithoutCreating();
    if (layout == nullptr)
        return;

    for (auto* component : layout->getComponentsForAddress (state.getAddress().toString()))
        if (auto* bound = dynamic_cast<LayoutComponent*> (component))
        {
            const bool slider = dynamic_cast<juce::Slider*> (bound->getContent()) != nullptr;
            bound->dispatchControlValue (state.getAddress(), slider ? sliderValueOf (state) : state.getValue());
            if (sliderStateChanged)
                if (auto* slider = dynamic_cast<juce::Slider*> (bound->getContent()))
                    sliderStateChanged (*slider);
        }
}

juce::String ScriptStateRoad::commandHandlerCall (const juce::String& handler, const juce::String& alias,
                                                  const control::ControlValue& value)
{
    using control::ControlValue;
    const auto head = handler + "('" + escapeScriptText (alias) + "'";
    switch (value.getType())
    {
        case ControlValue::Normal: return head + ", " + state_road::scriptNumber (value.getNormal()) + ");";
        case ControlValue::Logic: return head + (value.getLogic() ? ", true);" : ", false);");
        case ControlValue::Integer: return head + ", " + juce::String (value.getInteger()) + ");";
        case ControlValue::String: return head + ", '" + escapeScriptText (value.getString()) + "');";
        case ControlValue::Real: return head + ", '" + state_road::scriptNumber (value.getReal()) + "');";
        case ControlValue::Trigger: return head + ");";
        default: return {};
    }
}

void ScriptStateRoad::run (const juce::String& code, const char* eventName) const
{
    if (runner)
        runner (code, eventName);
}

//==============================================================================
void ScriptStateRoad::takeOverStateChanged (const control::ControlAddress& address, const control::ControlValue& controllerValue,
                                            const control::ControlValue&)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* layout = LayoutManager::getInstanceWithoutCreating();
    if (! ghostValue || layout == nullptr || ! controllerValue.isNormal())
        return;

    for (auto* component : layout->getComponentsForAddress (address.toString()))
        if (auto* bound = dynamic_cast<LayoutComponent*> (component))
            if (auto* widget = bound->getContent())
                ghostValue (*widget, controllerValue.getNormal());
}

void ScriptStateRoad::controllablesRegistered()
{
    resolvePendingCommandHandlers();
}

void ScriptStateRoad::settingChanged (settings::SettingsManager* settings, int key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* entry = settings != nullptr ? settings->getEntry (key) : nullptr;
    if (entry == nullptr)
        return;
    const auto name = entry->getName();

    std::vector<juce::String> handlers;
    {
        const juce::ScopedLock lock (registryLock);
        const auto range = settingHandlers.equal_range (name);
        for (auto e = range.first; e != range.second; ++e)
            handlers.push_back (e->second);
    }
    if (handlers.empty())
        return;

    const auto value = settings->getValue (key);
    juce::String argument;
    if (value.isBool())
        argument = value.getBool() ? "true" : "false";
    else if (value.isInt())
        argument = juce::String (value.getInt());
    else if (value.isDouble())
        argument = state_road::scriptNumber (value.getDouble());
    else if (value.isString())
        argument = "'" + escapeScriptText (value.getString()) + "'"; // a text, never code
    else
        return;

    const auto head = "('" + escapeScriptText (name) + "', " + argument + ");";
    for (const auto& handler : handlers)
        run (handler + head, "settingChanged");
}

void ScriptStateRoad::dataSourceSelectionChanged (DataSourceBase& source)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto uri = source.getName();
    std::vector<juce::String> handlers;
    {
        const juce::ScopedLock lock (registryLock);
        const auto range = dataSourceSelectionHandlers.equal_range (uri);
        for (auto e = range.first; e != range.second; ++e)
            handlers.push_back (e->second);
    }
    if (handlers.empty())
        return;

    const auto call = "('" + escapeScriptText (uri) + "', " + juce::String (source.getFirstSelectedIndex()) + ");";
    for (const auto& handler : handlers)
        run (handler + call, "datasourceSelectionChanged");
}

bool ScriptStateRoad::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::String> handlers;
    {
        // Modifiers are not compared: the handler tells keys apart by the description.
        const juce::ScopedLock lock (registryLock);
        const auto range = keyPressHandlers.equal_range (keyCodeOf (key));
        for (auto e = range.first; e != range.second; ++e)
            handlers.push_back (e->second.second);
    }
    if (! handlers.empty())
    {
        const auto call = buildScriptCall (key.getTextDescription());
        for (const auto& handler : handlers)
            run (handler + call, "keyPressed");
    }
    return false;
}

bool ScriptStateRoad::keyStateChanged (bool isKeyDown, juce::Component*)
{
    return isKeyDown;
}
} // namespace sorvane
