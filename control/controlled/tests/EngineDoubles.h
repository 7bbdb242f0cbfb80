#pragma once

// Stand-ins for what the session, pads, the focused-object aliases, the main
// editor, the skin scripting and the remote server do with the control
// centre, so the bus can be checked end to end before those subsystems exist.

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "control/controlled/Controlled.h"
#include "control/modifiers/ModifierCondition.h"

#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace control::engine_doubles
{
constexpr ControlNumber gainNumber { 1 };
constexpr ControlNumber levelNumber { 2 };
constexpr ControlNumber launchNumber { 3 };

/** A pad: a gain it posts whenever it changes, a level output and a launch trigger. */
class PadDouble : public Controlled
{
public:
    PadDouble (ControlFamily family, ControlInstance instance, const juce::String& familyName)
    {
        setControlIdentity (family, instance, familyName);
        gainAddress = registerControl (new NormalMethodValueControl<PadDouble> (*this, &PadDouble::getGain, &PadDouble::setGain), gainNumber,
                                       "Gain", "Gain of the pad", InOut, false);
        registerControl (new RealMethodOutputControl<PadDouble> (*this, &PadDouble::getLevel), levelNumber, "Level", "", Out, false);
        registerControl (new TriggerMethodInputControl<PadDouble> (*this, &PadDouble::launch), launchNumber, "Launch", "", In, false);
    }

    double getGain() const { return gain.load(); }

    void setGain (double newGain)
    {
        gain = newGain;
        lastSetter = std::this_thread::get_id();
        if (auto* centre = ControlCenter::getInstanceWithoutCreating())
            centre->postControlState (ControlState (gainAddress, ControlValue::normal (newGain)));
    }

    double getLevel() const { return 0.125; }
    void launch() { ++launches; }

    ControlAddress gainAddress;
    std::atomic<double> gain { 0.5 };
    std::atomic<int> launches { 0 };
    std::atomic<std::thread::id> lastSetter {};
};

/** Routes "ctl" commands to the objects added to it by family and instance
    byte (`Any` reaches every instance of the family) and becomes their next
    controllable; its own controls are theirs, in the order they were added. */
class DeviceMapperDouble : public Controlled
{
public:
    void add (Controlled& device)
    {
        ControlFamily family;
        ControlInstance instance;
        juce::String name;
        device.getControlIdentity (family, instance, name);
        device.setNextControllable (this);
        devices.push_back ({ family, instance, &device });
    }

    int getNumControls() override
    {
        int count = 0;
        for (const auto& d : devices)
            count += d.device->getNumControls();
        return count;
    }

    bool getControlDescription (int index, ControlDescription& description) override
    {
        for (const auto& d : devices)
        {
            const int count = d.device->getNumControls();
            if (index < count)
                return d.device->getControlDescription (index, description);
            index -= count;
        }
        return false;
    }

    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override
    {
        const auto accepted = [&] (Controlled& device, const ControlCommand& own) { return accepts (device, own) && device.handleAction (own, modifiers); };
        if (forEachTarget (command, accepted))
            return true;
        auto* next = getNextControllable();
        return next != nullptr && next->performAction (command, modifiers);
    }

    bool handleAction (const ControlCommand& command, const Modifiers& modifiers) override
    {
        return forEachTarget (command, [&] (Controlled& device, const ControlCommand& own) { return device.handleAction (own, modifiers); });
    }

    bool findControlDescription (const ControlAddress& address, ControlDescription& description) override
    {
        ControlAddress own;
        auto* device = findDevice (address, own);
        if (device == nullptr || ! device->findControlDescription (own, description))
            return false;
        description.address = address;
        return true;
    }

    bool getControlValue (const ControlAddress& address, ControlValue& value) override
    {
        ControlAddress own;
        auto* device = findDevice (address, own);
        return device != nullptr && device->getControlValue (own, value);
    }

    bool isEnabled (const ControlAddress& address) override
    {
        ControlAddress own;
        auto* device = findDevice (address, own);
        return device != nullptr && device->isEnabled (own);
    }

private:
    struct Device
    {
        ControlFamily family;
        ControlInstance instance;
        Controlled* device;
    };

    static bool accepts (Controlled& device, const ControlCommand& command)
    {
        ControlDescription description;
        description.enabled = false;
        return device.findControlDescription (command.getAddress(), description) && description.enabled && device.isEnabled (command.getAddress());
    }

    /** The device of the exact family and instance, or for `Any` the first
        of the family, with the address as that device knows it. */
    Controlled* findDevice (const ControlAddress& address, ControlAddress& own) const
    {
        if (address.getSpace() != ControlAddress::Control)
            return nullptr;
        for (const auto& d : devices)
        {
            if (d.family == address.getFamily() && (d.instance == address.getInstance() || address.getInstance().isAny()))
            {
                own = address;
                own.setInstance (d.instance);
                return d.device;
            }
        }
        return nullptr;
    }

    /** Hands the command to the device of its family and instance, or with
        `Any` to every device of the family with its own instance filled in;
        true when any of them took it. */
    template <typename Action>
    bool forEachTarget (const ControlCommand& command, Action&& act)
    {
        const auto& address = command.getAddress();
        if (address.getSpace() != ControlAddress::Control)
            return false;

        bool taken = false;
        for (const auto& d : devices)
        {
            if (d.family != address.getFamily())
                continue;

            if (address.getInstance().isAny())
            {
                auto own = command;
                auto ownAddress = address;
                ownAddress.setInstance (d.instance);
                own.setAddress (ownAddress);
                taken = act (*d.device, own) || taken;
            }
            else if (d.instance == address.getInstance())
            {
                return act (*d.device, command);
            }
        }
        return taken;
    }

    std::vector<Device> devices;
};

/** The root controllable: defines the shift modifier when built, heads the
    chain (its next is the device mapper) and has a tempo of its own. */
class SessionDouble : public Controlled
{
public:
    explicit SessionDouble (ControlCenter& centre)
    {
        centre.defineModifierChannel (Channel<Mod> (1), "ShiftLogic", "Shift Logic ", ControlValue::Logic);
        setModifierChannelType (1, ModifierChannelType::Logic);
        setControlIdentity (ControlFamily (1), ControlInstance (1), "Session");
        tempoAddress = registerControl (new RealMethodValueControl<SessionDouble> (*this, &SessionDouble::getTempo, &SessionDouble::setTempo),
                                        ControlNumber (1), "Tempo", "", InOut, false);
    }

    /** As the session does: registers itself and its mapper, and links the
        chain session → mapper → main editor. */
    void registerWithControlCenter (ControlCenter& centre, DeviceMapperDouble& mapper, Controlled& mainEditor)
    {
        setNextControllable (&mapper);
        mapper.setNextControllable (&mainEditor);
        centre.setRootControllable (this);
        centre.registerControllable (this);
        centre.registerControllable (&mapper);
        centre.registerControllable (&mainEditor);
    }

    double getTempo() const { return tempo.load(); }
    void setTempo (double t) { tempo = t; }

    ControlAddress tempoAddress;
    std::atomic<double> tempo { 120.0 };
};

/** The alias of whichever pad has the focus: its own addresses (family 0x20)
    carry the pad's control numbers, and commands and value queries on them
    are forwarded to the focused pad's addresses. */
class FocusedPadDouble : public Controlled
{
public:
    FocusedPadDouble()
    {
        setControlIdentity (ControlFamily (0x20), ControlInstance (1), "FocusedPad");
        gainAddress = registerControl (new Control (ControlValue::Normal), gainNumber, "Gain", "", InOut, false);
        registerControl (new Control (ControlValue::Real), levelNumber, "Level", "", Out, false);
        registerControl (new Control (ControlValue::Trigger), launchNumber, "Launch", "", In, false);
    }

    void setFocus (PadDouble* pad) { focused = pad; }

    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override
    {
        auto* pad = focused.load();
        return pad != nullptr && pad->performAction (forwarded (*pad, command), modifiers);
    }

    bool handleAction (const ControlCommand& command, const Modifiers& modifiers) override
    {
        auto* pad = focused.load();
        return pad != nullptr && pad->handleAction (forwarded (*pad, command), modifiers);
    }

    bool getControlValue (const ControlAddress& address, ControlValue& value) override
    {
        auto* pad = focused.load();
        return pad != nullptr && pad->getControlValue (forwarded (*pad, address), value);
    }

    ControlAddress gainAddress;

private:
    static ControlAddress forwarded (PadDouble& pad, ControlAddress address)
    {
        ControlFamily family;
        ControlInstance instance;
        juce::String name;
        pad.getControlIdentity (family, instance, name);
        address.setFamily (family);
        address.setInstance (instance);
        return address;
    }

    static ControlCommand forwarded (PadDouble& pad, ControlCommand command)
    {
        command.setAddress (forwarded (pad, command.getAddress()));
        return command;
    }

    std::atomic<PadDouble*> focused { nullptr };
};

/** The main editor: last in the chain; runs its application commands itself
    and notes the thread they ran on. */
class MainEditorDouble : public Controlled
{
public:
    static constexpr juce::CommandID showMixerId = 0x3001;

    MainEditorDouble()
    {
        juce::ApplicationCommandInfo info (showMixerId);
        info.setInfo ("Show Mixer", "Shows the mixer", "Application", 0);
        showMixer = registerApplicationCommand (info);
    }

    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation) override
    {
        if (invocation.commandID != showMixerId)
            return false;
        ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        ++mixerShown;
        return true;
    }

    ControlAddress showMixer;
    std::atomic<int> mixerShown { 0 };
    std::atomic<bool> ranOnMessageThread { false };
};

/** Alias texts from a fixed table; the canonical form is read as well. */
class AliasTableDouble : public AliasTranslator
{
public:
    void addAlias (const juce::String& alias, const ControlAddress& address) { aliases[alias] = address; }

    bool textToAddress (const juce::String& text, ControlAddress& address) override
    {
        if (const auto found = aliases.find (text); found != aliases.end())
        {
            address = found->second;
            return true;
        }
        ControlAddress read;
        if (read.fromString (text))
        {
            address = read;
            return true;
        }
        address = ControlAddress();
        return false;
    }

    juce::String addressToText (const ControlAddress& address) override
    {
        for (const auto& [alias, target] : aliases)
            if (target == address)
                return alias;
        return {};
    }

private:
    std::map<juce::String, ControlAddress> aliases;
};

/** Collects states handed over by a listener to its own thread: the listener
    only queues a copy, the worker takes them off in order. */
class StateWorker : private juce::Thread
{
public:
    explicit StateWorker (const juce::String& name) : juce::Thread (name) { startThread(); }
    ~StateWorker() override
    {
        signalThreadShouldExit();
        wake.signal();
        stopThread (-1);
    }

    void queue (const ControlState& state)
    {
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            pending.push_back (state);
        }
        wake.signal();
    }

    std::vector<ControlState> handled()
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        return done;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            wake.wait (-1);
            const std::lock_guard<std::mutex> lock (queueLock);
            while (! pending.empty())
            {
                done.push_back (pending.front());
                pending.pop_front();
            }
        }
    }

    juce::WaitableEvent wake;
    std::mutex queueLock;
    std::deque<ControlState> pending;
    std::vector<ControlState> done;
};

/** The skin scripting: listens to states and take-over notices, waits for
    the end of registration, then resolves the control names its scripts use
    and posts the current state of each. */
class ScriptManagerDouble : public StateChangeListener, public ControlCenter::TakeOverListener, public ControlCenter::RegisterControllableListener
{
public:
    ScriptManagerDouble (ControlCenter& controlCenter, AliasTranslator& translator, juce::StringArray scriptNames)
        : centre (controlCenter), aliases (translator), names (std::move (scriptNames))
    {
        centre.addStateChangeListener (this);
        centre.addTakeOverListener (this);
        centre.addRegisterControllableListener (this);
    }

    ~ScriptManagerDouble() override
    {
        centre.removeRegisterControllableListener (this);
        centre.removeTakeOverListener (this);
        centre.removeStateChangeListener (this);
    }

    void controllablesRegistered() override
    {
        toldOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        for (const auto& name : names)
        {
            ControlAddress address;
            ControlValue value;
            if (aliases.textToAddress (name, address) && centre.getControlValue (address, value))
            {
                resolved.push_back (address);
                centre.postControlState (ControlState (address, value));
            }
        }
        ++registrationsSeen;
    }

    void controlStateChanged (const ControlState& state) override { worker.queue (state); }

    void takeOverStateChanged (const ControlAddress& address, const ControlValue& controllerValue, const ControlValue&) override
    {
        sliderShows[address] = controllerValue;
    }

    ControlCenter& centre;
    AliasTranslator& aliases;
    const juce::StringArray names;
    std::vector<ControlAddress> resolved;
    std::atomic<int> registrationsSeen { 0 };
    std::atomic<bool> toldOnMessageThread { false };
    std::map<ControlAddress, ControlValue> sliderShows;
    StateWorker worker { "Script states" };
};

/** The remote server: sends every state to its clients (here: keeps their
    texts), ignores take-over notices, and performs the commands its clients
    send on its own thread. */
class RemoteServerDouble : public StateChangeListener, public ControlCenter::TakeOverListener, private juce::Thread
{
public:
    explicit RemoteServerDouble (ControlCenter& controlCenter) : juce::Thread ("Remote clients"), centre (controlCenter)
    {
        centre.addStateChangeListener (this);
        centre.addTakeOverListener (this);
    }

    ~RemoteServerDouble() override
    {
        stopThread (-1);
        centre.removeTakeOverListener (this);
        centre.removeStateChangeListener (this);
    }

    /** Performs the command texts one after the other on the server's thread. */
    void receive (const juce::StringArray& commandTexts)
    {
        received = commandTexts;
        startThread();
    }

    bool isDone() const { return finished.load(); }

    void controlStateChanged (const ControlState& state) override
    {
        const std::lock_guard<std::mutex> lock (sentLock);
        sent.add (state.toString());
    }

    void takeOverStateChanged (const ControlAddress&, const ControlValue&, const ControlValue&) override { ++takeOverNoticesIgnored; }

    juce::StringArray sentTexts()
    {
        const std::lock_guard<std::mutex> lock (sentLock);
        return sent;
    }

    std::vector<bool> results;
    std::atomic<int> takeOverNoticesIgnored { 0 };

private:
    void run() override
    {
        const Modifiers none;
        for (const auto& text : received)
        {
            ControlCommand command;
            results.push_back (command.fromString (text) && centre.performAction (command, none));
        }
        finished = true;
    }

    ControlCenter& centre;
    juce::StringArray received;
    std::atomic<bool> finished { false };
    std::mutex sentLock;
    juce::StringArray sent;
};
} // namespace control::engine_doubles
