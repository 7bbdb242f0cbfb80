/*
 * Routes commands and queries to the modifiers, the registers or a chain of controllables that
 * starts at the root, and keeps a catalogue of control descriptions. Controllables are queued by
 * registerControllable and read by the registration thread in run; handleAsyncUpdate then
 * publishes commands, names and notices on the message thread. Where both locks are held,
 * controllablesInUseLock is taken before registrationLock. Before an old root is let go, the count
 * kept by RootCall is waited for.
 */
#include "control/centre/ControlCenterImpl.h"
#include "control/centre/LastControllerCommands.h"

#include <algorithm>
#include <set>
#include <thread>

namespace control
{
namespace
{
// Names one instance of a category: for "Pad", 0 gives "Default Pad", 0xFE "Current Pad", 0xFF
// "All Pad" and 3 "Pad 3".
juce::String familyInstanceText (uint8_t instance, const juce::String& category)
{
    if (instance == ControlInstance::None.getValue())
        return "Default " + category;
    if (instance == ControlInstance::Current.getValue())
        return "Current " + category;
    if (instance == ControlInstance::Any.getValue())
        return "All " + category;
    return category + " " + juce::String ((int) instance);
}

// The enabled and learnLive fields are turned round, because the flags mark the exceptions: an
// enabled, learnable command that is neither ticked nor hidden gives 0.
int commandFlagsOf (const ControlDescription& description)
{
    int flags = 0;
    if (! description.enabled)
        flags |= juce::ApplicationCommandInfo::isDisabled;
    if (description.ticked)
        flags |= juce::ApplicationCommandInfo::isTicked;
    if (description.hidden)
        flags |= juce::ApplicationCommandInfo::hiddenFromKeyEditor;
    if (! description.learnLive)
        flags |= Controllable::notLearnLiveFlag;
    return flags;
}
// Root calls in progress on this thread (a command may lead to its own root's release).
thread_local int centreRootCallsOnThisThread = 0;

/** Counts a command or query while it walks from the root: counted before the root is
    read, so a thread that has cleared the root and then sees no call counted knows that
    none still holds the old one. */
class RootCall
{
public:
    explicit RootCall (std::atomic<int>& callCount) : calls (callCount)
    {
        calls.fetch_add (1);
        // The thread's own share of the count, which waitForRootCalls leaves out so that a thread
        // does not wait for itself.
        ++centreRootCallsOnThisThread;
    }
    ~RootCall()
    {
        --centreRootCallsOnThisThread;
        calls.fetch_sub (1);
    }
    // A copy would lower both counts a second time when destroyed, so copying is ruled out.
    RootCall (const RootCall&) = delete;
    RootCall& operator= (const RootCall&) = delete;

private:
    std::atomic<int>& calls;
};
} // namespace

ControlCenter::ControlCenter()
    : juce::Thread ("ControlCenter::RegisterControllables"), liveToken (std::make_shared<std::atomic<ControlCenter*>> (this))
{
    // Built after every member, so the state thread never sees a half-built centre.
    impl = std::make_unique<Impl> (*this);
    // Started only after impl is assigned, so code that reaches the centre from there finds it
    // set.
    impl->start();
    impl->modifiers.addListener (this);
    impl->registers.addListener (this);

    // Only one centre may be the current instance at a time; debug builds stop here if another is
    // still set.
    jassert (getInstanceWithoutCreating() == nullptr);
    setInstance (this);
}

ControlCenter::~ControlCenter()
{
    // Nobody finds a centre that is being taken apart (the base would clear it
    // only after the members are gone).
    if (getInstanceWithoutCreating() == this)
        setInstance (nullptr);
    // Set before the queue is cleared under the lock. registerControllable tests the flag under
    // that same lock, so a late call either gets in before the clearing or is refused.
    shuttingDown = true;
    // Calls already posted to the message thread hold this token; from now on they find null and
    // do nothing.
    liveToken->store (nullptr);

    impl->modifiers.removeListener (this);
    impl->registers.removeListener (this);

    // Controllables still queued may already be gone at shutdown: register none.
    {
        const std::lock_guard<core::CheckedMutex> lock (registrationLock);
        pendingControllables.clear();
    }
    // Both steps are needed: the flag makes the next pass the last one, and the notify wakes a run
    // that is waiting without limit. Only then can the stop below, which has no time limit, come
    // to an end.
    finishRequested = true;
    notify();
    stopThread (-1);
    // Follows the end of the thread, which could otherwise trigger another update, and comes
    // before impl goes, since the update handler uses it.
    cancelPendingUpdate();

    impl->stop();
    impl.reset();
    LastControllerCommands::deleteInstance();

    for (const auto& timer : takeOverTimers)
        stopTimer (timer.id);
}

//==============================================================================
void ControlCenter::registerControllable (Controllable* controllable)
{
    if (controllable == nullptr)
        return;
    // Carries the decision out of the locked block, so that neither the wait for the old thread
    // nor the start of the new one happens with the lock held.
    bool start = false;
    {
        const std::lock_guard<core::CheckedMutex> lock (registrationLock);
        if (shuttingDown.load())
            return;
        pendingControllables.push_back (controllable);
        // Only the caller that finds no active run starts one; later callers add to the queue and
        // wake the run that is there.
        if (! registrationActive.load())
        {
            registrationActive = true;
            start = true;
        }
    }
    if (start)
    {
        // A run that has just ended may still be returning from its body.
        waitForThreadToExit (-1);
        startThread (juce::Thread::Priority::normal);
    }
    // The signal stays set until a wait uses it up, so it is not lost if the run has not begun to
    // wait yet.
    notify();
}

// Only makes the request and returns at once; isRegistrationThreadRunning tells when the run has
// ended. With no run active the flag stays set, and the next run treats its first pass as its
// last.
void ControlCenter::finishRegistration()
{
    finishRequested = true;
    notify();
}

// Withdraws a controllable in steps: out of the queue and the current pass, then off the root,
// then off the command manager. The later steps apply only if it was the root.
void ControlCenter::unregisterControllable (Controllable* controllable)
{
    if (controllable == nullptr)
        return;

    auto inUse = waitForControllableUsers();
    {
        const std::lock_guard<core::CheckedMutex> lock (registrationLock);
        std::erase (pendingControllables, controllable);
        // The pass in progress may be this thread's own: blank the entry, never move the rest.
        std::replace (processingControllables.begin(), processingControllables.end(), controllable, static_cast<Controllable*> (nullptr));
    }

    // The exchange overwrites this copy when it fails. It clears the root only if that is still
    // this controllable, so a root set by someone else meanwhile stays.
    auto* expected = controllable;
    if (! impl->root.compare_exchange_strong (expected, nullptr))
        return;
    // Let go before the wait, so that a root call which needs this lock can still finish.
    if (inUse.owns_lock())
        inUse.unlock();
    waitForRootCalls();

    // The command manager belongs to the message thread.
    if (mayRunApplicationCommandsHere())
    {
        if (impl->commandManager.getFirstCommandTarget (0) == controllable)
            impl->commandManager.setFirstCommandTarget (nullptr);
        return;
    }
    // By the time this runs the centre may be gone or have a new root, so the token and the empty
    // root are both checked first. The captured pointer is only compared, never followed, since
    // its object may no longer exist.
    juce::MessageManager::callAsync ([token = liveToken, controllable] {
        if (auto* centre = token->load(); centre != nullptr && centre->getRootControllable() == nullptr
                                          && centre->impl->commandManager.getFirstCommandTarget (0) == controllable)
            centre->impl->commandManager.setFirstCommandTarget (nullptr);
    });
}

bool ControlCenter::isRegistrationThreadRunning() const
{
    return registrationActive.load();
}

// On a thread that JUCE did not start the current thread is null, so the comparison gives false
// there.
bool ControlCenter::isOnRegistrationThread() const
{
    return juce::Thread::getCurrentThread() == static_cast<const juce::Thread*> (this);
}

// Each round takes the whole queue, registers it and then sleeps until notified. The thread ends
// after a final pass that leaves the queue empty.
void ControlCenter::run()
{
    for (;;)
    {
        // Read before the queue is taken: whatever was queued ahead of the finish request is then
        // sure to be in this pass.
        bool finalPass = finishRequested.load() || threadShouldExit();
        bool addedCommands = false;
        {
            // The swap happens under the in-use lock too, so a controllable
            // unregistered meanwhile is either registered first or never seen.
            const std::lock_guard<core::CheckedMutex> inUse (controllablesInUseLock);
            // Marks the pass as a user of the controllables, so that an unregister call made from
            // inside it does not try to take the in-use lock again.
            const juce::ScopedValueSetter<bool> marked (usingControllables, true);
            {
                const std::lock_guard<core::CheckedMutex> lock (registrationLock);
                // After the first registration has ended, each later start is one batch.
                finalPass = finalPass || registrationEndedOnce;
                // The working list is empty at this point, so the swap also empties the queue.
                // Others can go on queueing while the pass works without registrationLock.
                std::swap (pendingControllables, processingControllables);
            }
            // Null entries are controllables that were unregistered during this pass. The register
            // call stands first in the "or", because behind a true flag it would be skipped and
            // its controls would be lost.
            for (auto* controllable : processingControllables)
                if (controllable != nullptr && ! shuttingDown.load())
                    addedCommands = registerControls (*controllable) || addedCommands;
            processingControllables.clear();
        }

        // Commands are sent on after every pass, not only the last, so they can be used while
        // registration is still open.
        if (addedCommands && ! shuttingDown.load())
            triggerAsyncUpdate();

        if (finalPass)
        {
            {
                // The empty check and the clearing of the active flag share one lock with
                // registerControllable. A controllable queued at this moment is either seen here
                // and gets another pass, or finds no active run and starts one.
                const std::lock_guard<core::CheckedMutex> lock (registrationLock);
                // Controllables added during the final pass are still registered.
                if (! pendingControllables.empty())
                    continue;
                registrationActive = false;
                finishRequested = false;
                registrationEndedOnce = true;
                familyNamesStale = true;
            }
            if (! shuttingDown.load())
                triggerAsyncUpdate();
            impl->wake();
            return;
        }

        // A finish request that arrives between this test and the wait is not missed, since its
        // notify makes the wait return at once.
        if (! finishRequested.load() && ! threadShouldExit())
            wait (-1);
    }
}

// Asks for each description in turn and catalogues those that are given; an index that yields none
// is skipped. The result is true only if an application command was queued for the message thread.
bool ControlCenter::registerControls (Controllable& controllable)
{
    bool addedCommands = false;
    const int count = controllable.getNumControls();
    for (int i = 0; i < count; ++i)
    {
        ControlEntry entry;
        if (! controllable.getControlDescription (i, entry.description))
            continue;
        entry.value.clear();
        auto& description = entry.description;
        // An instance-wide control entered under anything but Any is listed as output only; under
        // Any it keeps its own direction.
        if (description.instanceWide && description.address.getSpace() == ControlAddress::Control && ! description.address.getInstance().isAny())
            description.direction = Out;
        impl->catalogue.add (entry);

        if (description.address.getSpace() == ControlAddress::Application)
        {
            juce::ApplicationCommandInfo info ((juce::CommandID) description.address.getApplicationCommandId().getValue());
            info.setInfo (description.name, description.description, description.category, commandFlagsOf (description));
            // The command manager belongs to the message thread; it registers them there.
            const std::lock_guard<core::CheckedMutex> lock (registrationLock);
            pendingCommandInfos.push_back (info);
            addedCommands = true;
        }
    }
    return addedCommands;
}

// With no registration active the listener is called at once, on the caller's thread; otherwise it
// is queued and called once from the message thread.
void ControlCenter::addRegisterControllableListener (RegisterControllableListener* listener)
{
    if (listener == nullptr)
        return;
    {
        const std::lock_guard<core::CheckedMutex> lock (registrationLock);
        // The flag is tested under the lock that guards its clearing, so a listener queued here is
        // in the list before the run ends and triggers its last update.
        if (registrationActive.load())
        {
            waitingRegistrationListeners.push_back (listener);
            return;
        }
    }
    // Called without the lock, so the listener may itself register controllables or other
    // listeners.
    listener->controllablesRegistered();
}

void ControlCenter::removeRegisterControllableListener (RegisterControllableListener* listener)
{
    const std::lock_guard<core::CheckedMutex> lock (registrationLock);
    std::erase (waitingRegistrationListeners, listener);
}

void ControlCenter::registerPendingCommandInfos()
{
    // The batch is moved out under the lock and handed over after it, so the registration thread
    // can queue more commands meanwhile.
    std::vector<juce::ApplicationCommandInfo> infos;
    {
        const std::lock_guard<core::CheckedMutex> lock (registrationLock);
        std::swap (infos, pendingCommandInfos);
    }
    for (const auto& info : infos)
        impl->commandManager.registerCommand (info);
}

void ControlCenter::runDeferredRefreshes()
{
    std::vector<int32_t> sources;
    {
        const std::lock_guard<core::CheckedMutex> lock (registrationLock);
        std::swap (sources, deferredRefreshes);
    }
    // Works on a list of its own: a refresh that is put off again joins the next batch and does
    // not disturb this loop.
    for (auto source : sources)
        refreshStates (source);
}

void ControlCenter::handleAsyncUpdate()
{
    // Comes before the test for an active registration, so commands found so far are published
    // even if everything else has to wait.
    registerPendingCommandInfos();

    std::vector<RegisterControllableListener*> listeners;
    {
        const std::lock_guard<core::CheckedMutex> lock (registrationLock);
        // Still registering: listeners, refreshes and take-over notices wait for the end.
        if (registrationActive.load())
            return;
        std::swap (listeners, waitingRegistrationListeners);
    }

    // Families registered after the root was set get their display names too.
    if (familyNamesStale.exchange (false))
        buildFamilyNames();
    if (! listeners.empty())
    {
        // The registration thread has made its final pass and is returning.
        waitForThreadToExit (-1);
        // Runs on the list taken out above, without the lock; a listener that adds itself again
        // does not change this loop.
        for (auto* listener : listeners)
            listener->controllablesRegistered();
    }
    runDeferredRefreshes();
    drainTakeOverQueue();
}

void ControlCenter::registerCommandTarget (juce::ApplicationCommandTarget* target)
{
    if (target != nullptr)
        impl->commandManager.registerAllCommandsForTarget (target);
}

std::unique_lock<core::CheckedMutex> ControlCenter::waitForControllableUsers()
{
    // Taking the lock waits for the delivery check or registration pass in
    // progress; the ones after it see the chain as the caller leaves it.
    std::unique_lock<core::CheckedMutex> inUse (controllablesInUseLock, std::defer_lock);
    // Inside a pass the lock is already held, and taking it again would block for ever. The lock
    // object is then returned empty, which is why callers test owns_lock before unlocking.
    if (! usingControllables)
        inUse.lock();
    return inUse;
}

// Replaces the root, waits for calls that may still use the old one, then redirects the command
// manager and rebuilds the family names. A null root is allowed and leaves control commands
// without a receiver.
void ControlCenter::setRootControllable (Controllable* root)
{
    Controllable* previous = nullptr;
    {
        const auto inUse = waitForControllableUsers();
        previous = impl->root.exchange (root);
    }
    // Happens after the in-use lock is released. Setting the same root again needs no wait,
    // because nothing is being let go.
    if (previous != nullptr && previous != root)
        waitForRootCalls();
    impl->commandManager.setFirstCommandTarget (root);
    buildFamilyNames();
}

void ControlCenter::waitForRootCalls()
{
    // The calls that read the old root end before its owner deletes it. New calls read the
    // new root (or none) and are waited for too, but they are short; the releasing thread's
    // own calls are not waited for (they would wait for themselves).
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + rootCallWaitLimitMs;
    // Compares with this thread's own calls, not with zero: with three calls counted and one of
    // them its own, it waits until the count is down to one.
    while (impl->rootCalls.load() > centreRootCallsOnThisThread)
    {
        // The wait is bounded, so a call that never ends leads to a debug assertion and a return,
        // not to a hang.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            jassertfalse; // a command or query has walked from the old root for too long
            return;
        }
        std::this_thread::yield();
    }
}

Controllable* ControlCenter::getRootControllable() const noexcept
{
    return impl->root.load();
}

//==============================================================================
int ControlCenter::getNumControls()
{
    // The index space is the modifiers, then the registers, then the catalogue;
    // getControlDescription takes an index apart in this same order.
    return impl->modifiers.getNumControls() + impl->registers.getNumControls() + impl->catalogue.size();
}

bool ControlCenter::getControlDescription (int index, ControlDescription& description)
{
    if (index < 0)
        return false;
    const int modifierCount = impl->modifiers.getNumControls();
    if (index < modifierCount)
        return impl->modifiers.getControlDescription (index, description);
    // Makes the index relative to the next group. With, say, 16 modifiers and 16 registers, index
    // 35 becomes 19 and then 3, the fourth catalogue entry.
    index -= modifierCount;
    const int registerCount = impl->registers.getNumControls();
    if (index < registerCount)
        return impl->registers.getControlDescription (index, description);
    index -= registerCount;
    if (index >= impl->catalogue.size())
        return false;
    description = impl->catalogue.getEntry (index).description;
    return true;
}

bool ControlCenter::performAction (const ControlCommand& command, const Modifiers& modifiers)
{
    // The address space alone picks the receiver. Command and invalid addresses have none and are
    // refused.
    switch (command.getAddress().getSpace())
    {
        case ControlAddress::Application: return performApplicationCommand (command);
        case ControlAddress::Modifier: return impl->modifiers.performAction (command, modifiers);
        case ControlAddress::Register: return impl->registers.performAction (command, modifiers);
        case ControlAddress::Control:
        {
            // Has to stand before the load: a root read before the call is counted could be
            // released while it is still in use here.
            const RootCall call (impl->rootCalls);
            auto* root = impl->root.load();
            return root != nullptr && root->performAction (command, modifiers);
        }
        case ControlAddress::Command:
        case ControlAddress::Invalid:
        default: return false;
    }
}

bool ControlCenter::handleAction (const ControlCommand& command, const Modifiers& modifiers)
{
    // Goes to the modifiers whatever the address; the choice by space is made in performAction
    // only.
    return impl->modifiers.handleAction (command, modifiers);
}

Controllable* ControlCenter::getNextControllable()
{
    return impl->root.load();
}

// Walks from the root to the first controllable that has a value for the address and lets the
// visitor decide there. That answer is final: after a false the links behind it are not asked. The
// value is filled in before the visitor runs.
template <typename Visitor>
bool ControlCenter::walkChain (const ControlAddress& address, ControlValue& value, Visitor&& decide)
{
    // The root and at most 100 successors; a chain that comes back to the
    // centre would otherwise ask it again without end.
    const RootCall call (impl->rootCalls);
    auto* controllable = impl->root.load();
    for (int links = 0; controllable != nullptr && controllable != this && links < chainLimit; ++links)
    {
        if (controllable->getControlValue (address, value))
            return decide (*controllable);
        controllable = controllable->getNextControllable();
    }
    return false;
}

bool ControlCenter::getControlValue (const ControlAddress& address, ControlValue& value)
{
    // Modifiers and registers answer first and count as enabled. On the chain a disabled owner
    // gives false although the value has already been written, so callers must go by the result.
    if (impl->modifiers.getControlValue (address, value) || impl->registers.getControlValue (address, value))
        return true;
    return walkChain (address, value, [&address] (Controllable& owner) { return owner.isEnabled (address); });
}

bool ControlCenter::isEnabled (const ControlAddress& address)
{
    // Only needed to find the owner; the value read into it is dropped.
    ControlValue value;
    if (impl->modifiers.getControlValue (address, value) || impl->registers.getControlValue (address, value))
        return true;
    return walkChain (address, value, [&address] (Controllable& owner) { return owner.isEnabled (address); });
}

bool ControlCenter::findControlDescription (const ControlAddress& address, ControlDescription& description)
{
    if (impl->modifiers.findControlDescription (address, description) || impl->registers.findControlDescription (address, description))
        return true;

    // Reserved instances name "the family as a whole": instance 1 describes it.
    auto key = address;
    // A query for "@ctl[0x3][*][][0x5]" is looked up as "@ctl[0x3][0x1][][0x5]". Instance 0 and
    // Current are replaced in the same way.
    if (key.getSpace() == ControlAddress::Control && key.getInstance().isReserved())
        key.setInstance (ControlInstance::First);
    const auto entry = impl->catalogue.findByAddress (key);
    if (! entry)
        return false;
    description = entry->description;
    // Puts back the address that was asked for, since the entry may be that of instance 1.
    description.address = address;
    if (description.instanceWide && ! address.getInstance().isAny())
        description.direction = Out;
    return true;
}

//==============================================================================
int32_t ControlCenter::getControlValueType (const ControlAddress& address)
{
    ControlDescription description;
    // An address without a description gives -1 as its type.
    return findControlDescription (address, description) ? description.valueType : -1;
}

juce::String ControlCenter::getControlText (const ControlAddress& address)
{
    ControlDescription description;
    if (! findControlDescription (address, description))
        return {};
    // The longer description is preferred; the short name stands in when it is empty.
    return description.description.isNotEmpty() ? description.description : description.name;
}

juce::String ControlCenter::getControlDisplayName (const ControlAddress& address)
{
    ControlDescription description;
    return findControlDescription (address, description) ? description.context : juce::String();
}

bool ControlCenter::isControlLearnable (const ControlAddress& address)
{
    ControlDescription description;
    return findControlDescription (address, description) && description.learnLive;
}

juce::String ControlCenter::getFamilyName (const ControlAddress& address)
{
    // Looks the address up as given, without the step from a reserved instance to instance 1, and
    // gives "[nil]" when no entry is found.
    const auto entry = impl->catalogue.findByAddress (address);
    return entry ? entry->description.category : juce::String ("[nil]");
}

juce::StringArray ControlCenter::getFamilyNames()
{
    // The set drops repeated categories and puts the names in sorted order.
    std::set<juce::String> categories;
    const int count = impl->catalogue.size();
    for (int i = 0; i < count; ++i)
    {
        auto category = impl->catalogue.getEntry (i).description.category;
        if (category.isNotEmpty())
            categories.insert (category);
    }
    juce::StringArray names;
    for (const auto& category : categories)
        names.add (category);
    return names;
}

// Collects the distinct instances in ascending order. Current and Any are added only if there is a
// choice: {1, 2} becomes {1, 2, 0xFE, 0xFF}, while {1} stays as it is.
std::vector<uint8_t> ControlCenter::instancesOf (const std::vector<ControlEntry>& entries, ControlFamily family, bool anyFamily)
{
    std::set<uint8_t> instances;
    for (const auto& entry : entries)
    {
        const auto& address = entry.description.address;
        if (address.getSpace() == ControlAddress::Control && (anyFamily || address.getFamily() == family))
            instances.insert (address.getInstance().getValue());
    }
    if (instances.size() > 1)
    {
        instances.insert (ControlInstance::Current.getValue());
        instances.insert (ControlInstance::Any.getValue());
    }
    return { instances.begin(), instances.end() };
}

std::vector<uint8_t> ControlCenter::getFamilyInstances (ControlFamily family)
{
    // Goes through the categories in sorted order and stops at the first that holds the family, so
    // the instances come from that one category.
    for (const auto& category : getFamilyNames())
    {
        std::vector<ControlEntry> entries;
        impl->catalogue.findAllByCategory (category, entries);
        auto instances = instancesOf (entries, family, false);
        if (! instances.empty())
            return instances;
    }
    return {};
}

std::vector<uint8_t> ControlCenter::getFamilyNameInstances (const juce::String& category)
{
    std::vector<ControlEntry> entries;
    impl->catalogue.findAllByCategory (category, entries);
    // The family passed here is a mere filler: with the last argument true it is not compared.
    return instancesOf (entries, {}, true);
}

juce::String ControlCenter::getFamilyInstanceName (ControlFamily family, ControlInstance instance) const
{
    // Guards against buildFamilyNames, which replaces the whole map. An unknown family or instance
    // gives an empty text.
    const std::lock_guard<std::mutex> lock (impl->familyNamesLock);
    const auto f = impl->familyNames.find (family.getValue());
    if (f == impl->familyNames.end())
        return {};
    const auto i = f->second.find (instance.getValue());
    return i != f->second.end() ? i->second : juce::String();
}

void ControlCenter::buildFamilyNames()
{
    // Built aside and moved in under the lock at the end, so a reader sees either the complete old
    // names or the complete new ones.
    std::map<uint8_t, std::map<uint8_t, juce::String>> names;
    const int count = impl->catalogue.size();
    for (int i = 0; i < count; ++i)
    {
        const auto description = impl->catalogue.getEntry (i).description;
        const auto& address = description.address;
        if (address.getSpace() == ControlAddress::Application)
            continue;
        const auto family = address.getFamily().getValue();
        const auto instance = address.getInstance().getValue();
        // Must be asked before the next line, which creates the family's entry by looking it up.
        const bool firstOfFamily = names.find (family) == names.end();
        auto& instances = names[family];
        instances[instance] = familyInstanceText (instance, description.category);
        // The first entry of a family also supplies its "Current" and "All" names, so these exist
        // even when no control was registered under those instances.
        if (firstOfFamily)
        {
            instances[ControlInstance::Current.getValue()] = "Current " + description.category;
            instances[ControlInstance::Any.getValue()] = "All " + description.category;
        }
    }
    const std::lock_guard<std::mutex> lock (impl->familyNamesLock);
    impl->familyNames = std::move (names);
}

namespace
{
// Keeps one address per control number, the first found, and gives it the requested instance.
// Entries for number 5 under instances 1, 2 and 3 become a single address when Any is asked for.
std::vector<ControlAddress> onePerControlNumber (const std::vector<ControlEntry>& entries, ControlInstance instance, bool controlSpaceOnly)
{
    std::set<uint16_t> seen;
    std::vector<ControlAddress> addresses;
    for (const auto& entry : entries)
    {
        auto address = entry.description.address;
        if (controlSpaceOnly && address.getSpace() != ControlAddress::Control)
            continue;
        // A concrete instance admits only its own entries; Current and Any let all of them
        // through.
        if (! instance.isWildcard() && address.getInstance() != instance)
            continue;
        if (! seen.insert (address.getNumber().getValue()).second)
            continue;
        address.setInstance (instance);
        addresses.push_back (address);
    }
    return addresses;
}
} // namespace

std::vector<ControlAddress> ControlCenter::getFamilyControls (const juce::String& context, ControlInstance instance)
{
    std::vector<ControlEntry> entries;
    impl->catalogue.findAllByContext (context, entries);
    // Not limited to the control space, and None is a filter like any other here: only entries
    // with instance 0 pass.
    return onePerControlNumber (entries, instance, false);
}

std::vector<ControlAddress> ControlCenter::getControlsOfFamily (const juce::String& category, ControlInstance instance)
{
    std::vector<ControlEntry> entries;
    impl->catalogue.findAllByCategory (category, entries);
    // None means no filter in this method: every address of the category is returned as
    // catalogued, with other spaces and repeated numbers included.
    if (! instance.isNone())
        return onePerControlNumber (entries, instance, true);
    std::vector<ControlAddress> addresses;
    for (const auto& entry : entries)
        addresses.push_back (entry.description.address);
    return addresses;
}

void ControlCenter::fillInstanceChoices (const std::vector<ControlCommand>& mappingTargets, InstanceChoiceList& choices)
{
    // Instances are offered for exactly one target; with none or several there is no single family
    // to choose from, and the list stays untouched.
    if (mappingTargets.size() != 1)
        return;
    const auto& target = mappingTargets.front().getAddress();
    if (target.getSpace() != ControlAddress::Control)
        return;

    ControlDescription description;
    // The result may be ignored: the description only supplies the category for labels that have
    // no stored family name.
    findControlDescription (target, description);
    for (auto instance : getFamilyInstances (target.getFamily()))
    {
        auto label = getFamilyInstanceName (target.getFamily(), ControlInstance (instance));
        if (label.isEmpty())
            label = familyInstanceText (instance, description.category);
        choices.addItem (instance, label);
    }
    // Selected last, when the items it may refer to have been added.
    choices.selectId (target.getInstance().getValue());
}

std::vector<ControlAddress> ControlCenter::getModifierAddresses()
{
    std::vector<ControlAddress> addresses;
    const int count = impl->modifiers.getNumControls();
    for (int i = 0; i < count; ++i)
    {
        ControlDescription description;
        if (impl->modifiers.getControlDescription (i, description))
            addresses.push_back (description.address);
    }
    return addresses;
}

std::vector<ControlAddress> ControlCenter::getCommandsInCategory (const juce::String& category)
{
    std::vector<ControlAddress> addresses;
    // The manager's command ids are the numbers of application addresses, so each one converts
    // directly.
    for (auto id : impl->commandManager.getCommandsInCategory (category))
        addresses.push_back (ControlAddress (ApplicationCommandId ((uint32_t) id)));
    return addresses;
}

//==============================================================================
bool ControlCenter::defineModifierChannel (Channel<Mod> channel, const juce::String& name, const juce::String& description, int32_t valueType)
{
    return impl->modifiers.defineChannel (channel, name, description, valueType);
}

void ControlCenter::resetModifier (Channel<Mod> channel)
{
    const Modifiers none;
    // Resets through the normal action path, with an empty set of modifiers so that none held at
    // the moment takes part.
    impl->modifiers.handleAction (ControlCommand (ControlAddress (channel), ControlAction::reset()), none);
}

void ControlCenter::addModifierListener (Modifiable* listener)
{
    impl->modifiers.addListener (listener);
}

void ControlCenter::removeModifierListener (Modifiable* listener)
{
    impl->modifiers.removeListener (listener);
}

Modifiers& ControlCenter::getModifiers() noexcept
{
    return impl->modifiers;
}

Registers& ControlCenter::getRegisters() noexcept
{
    return impl->registers;
}

void ControlCenter::addControllerMapping (core::Ref<ControllerMapping> mapping)
{
    if (! mapping)
        return;
    // Read first, because the reference is moved from further down.
    const int kind = mapping->getKind();
    const std::lock_guard<std::mutex> lock (impl->controllerMappingsLock);
    const auto found = impl->controllerMappings.find (kind);
    // A mapping of a kind already present takes the place of the first one, so adding through this
    // method keeps at most one per kind.
    if (found == impl->controllerMappings.end())
        impl->controllerMappings.emplace (kind, std::move (mapping));
    else
        found->second = std::move (mapping);
}

core::Ref<ControllerMapping> ControlCenter::getControllerMapping (int kind, int index)
{
    const std::lock_guard<std::mutex> lock (impl->controllerMappingsLock);
    auto [first, last] = impl->controllerMappings.equal_range (kind);
    // Counts the index down along the mappings of this kind. An index that is negative or too
    // large never meets zero inside the range and gives an empty reference.
    for (; first != last; ++first)
        if (index-- == 0)
            return first->second;
    return {};
}

int ControlCenter::getControllerMappingCount (int kind)
{
    const std::lock_guard<std::mutex> lock (impl->controllerMappingsLock);
    return (int) impl->controllerMappings.count (kind);
}

void ControlCenter::clearControllerMappings()
{
    // Declared outside the locked block, so the mappings are released after the lock is free and
    // their clean-up does not run under it.
    std::multimap<int, core::Ref<ControllerMapping>> old;
    {
        const std::lock_guard<std::mutex> lock (impl->controllerMappingsLock);
        std::swap (old, impl->controllerMappings);
    }
}

juce::ApplicationCommandManager& ControlCenter::getCommandManager() noexcept
{
    return impl->commandManager;
}
} // namespace control
