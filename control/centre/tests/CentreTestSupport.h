/*
 * Supplies what tests of the control centre share: short makers for addresses and descriptions, a
 * fake controllable, recording listeners and a fixture that owns the centre. A test fills fakes
 * with controls, passes them to `registerAll`, acts on the centre and then reads what the fakes
 * and listeners recorded. Commands and states are recorded under a lock, because they may arrive
 * on other threads than the test's. The fakes are handed over as raw pointers and stay the
 * property of the test.
 */
#pragma once

#include "control/centre/ControlCenter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace control::centre_testing
{
// The casts keep the low 8 bits of family and instance and the low 16 of the number, so instance
// 256 would become 0.
inline ControlAddress ctl (int family, int instance, int number)
{
    return ControlAddress (ControlFamily ((uint8_t) family), ControlInstance ((uint8_t) instance), ControlNumber ((uint16_t) number));
}

inline ControlAddress app (int id)
{
    return ControlAddress (ApplicationCommandId ((uint32_t) id));
}

// Fields not set here keep the defaults of `ControlDescription`.
inline ControlDescription describe (const ControlAddress& address, const juce::String& category, const juce::String& name = {},
                                    ControlDirection direction = InOut, int32_t valueType = ControlValue::Normal)
{
    ControlDescription d;
    d.address = address;
    d.category = category;
    d.name = name;
    d.direction = direction;
    d.valueType = valueType;
    return d;
}

/** Keeps every take-over notice the centre gives. */
class TakeOverNotices : public ControlCenter::TakeOverListener
{
public:
    // Takes no lock, so a test must not read `seen` while a notice may be arriving on another
    // thread.
    void takeOverStateChanged (const ControlAddress& address, const ControlValue& controller, const ControlValue& control) override
    {
        seen.push_back ({ address, controller, control });
    }

    std::vector<ControlCenter::TakeOverEntry> seen;
};

/** A controllable with a table of descriptions and values that records the
    commands it handles and where they ran: the thread, and whether that thread was the
    message thread or held the message-manager lock. */
class FakeControllable : public Controllable
{
public:
    void addControl (const ControlDescription& description, const ControlValue& value = {})
    {
        const std::lock_guard<std::mutex> lock (tableLock);
        descriptions.push_back (description);
        // A value without a type is not stored: the control is then described, but
        // `getControlValue` returns false for it.
        if (value.hasType())
            values[description.address] = value;
    }

    void setValue (const ControlAddress& address, const ControlValue& value)
    {
        const std::lock_guard<std::mutex> lock (tableLock);
        // Indexing creates a missing entry, so a value can be set for an address that has no
        // description.
        values[address].clear();
        values[address] = value;
    }

    int getNumControls() override
    {
        const std::lock_guard<std::mutex> lock (tableLock);
        return (int) descriptions.size();
    }

    bool getControlDescription (int index, ControlDescription& description) override
    {
        const std::lock_guard<std::mutex> lock (tableLock);
        // An index outside the table returns false and leaves the caller's description as it was.
        if (index < 0 || index >= (int) descriptions.size())
            return false;
        description = descriptions[(size_t) index];
        return true;
    }

    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override { return handleAction (command, modifiers); }

    bool handleAction (const ControlCommand& command, const Modifiers&) override
    {
        const std::lock_guard<std::mutex> lock (tableLock);
        // The four lists grow together under the lock, so index i in each of them describes the
        // same command.
        handled.push_back (command);
        handledOnMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread());
        handledOnThread.push_back (std::this_thread::get_id());
        // Asks for the message manager without creating one, as creating it here would change the
        // conditions under test; without one, false is recorded.
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        handledUnderMessageManagerLock.push_back (messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager());
        return true;
    }

    Controllable* getNextControllable() override { return next; }

    bool findControlDescription (const ControlAddress& address, ControlDescription& description) override
    {
        const std::lock_guard<std::mutex> lock (tableLock);
        // Scans in order of addition, so the first of several descriptions with the same address
        // wins, whereas `values` keeps the latest value.
        for (const auto& d : descriptions)
            if (d.address == address)
            {
                description = d;
                return true;
            }
        return false;
    }

    bool getControlValue (const ControlAddress& address, ControlValue& value) override
    {
        const std::lock_guard<std::mutex> lock (tableLock);
        const auto found = values.find (address);
        if (found == values.end())
            return false;
        value.clear();
        value = found->second;
        return true;
    }

    int getNumHandled()
    {
        const std::lock_guard<std::mutex> lock (tableLock);
        return (int) handled.size();
    }

    // Not owned. A test sets it to chain a further controllable behind this one; null ends the
    // chain.
    Controllable* next = nullptr;
    std::mutex tableLock;
    std::vector<ControlDescription> descriptions;
    std::map<ControlAddress, ControlValue> values;
    std::vector<ControlCommand> handled;
    std::vector<bool> handledOnMessageThread;
    std::vector<std::thread::id> handledOnThread;
    std::vector<bool> handledUnderMessageManagerLock;
};

/** Records every delivered state. */
class RecordingStateListener : public StateChangeListener
{
public:
    void controlStateChanged (const ControlState& state) override
    {
        const std::lock_guard<std::mutex> lock (statesLock);
        states.push_back (state);
        // Tells about the latest delivery only. JUCE returns null for a thread it did not start,
        // so the pointer is checked before the name is read.
        onStateThread = juce::Thread::getCurrentThread() != nullptr
                     && juce::Thread::getCurrentThread()->getThreadName() == "ControlCenterImplControlStateOut";
    }

    int count()
    {
        const std::lock_guard<std::mutex> lock (statesLock);
        return (int) states.size();
    }

    // Returns a copy, so a test can inspect the states while further ones are being delivered.
    std::vector<ControlState> copy()
    {
        const std::lock_guard<std::mutex> lock (statesLock);
        return states;
    }

    std::mutex statesLock;
    std::vector<ControlState> states;
    bool onStateThread = false;
};

class RegistrationListener : public ControlCenter::RegisterControllableListener
{
public:
    void controllablesRegistered() override
    {
        ++calls;
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    }

    // Atomic so that a test can poll it while the call comes from another thread.
    std::atomic<int> calls { 0 };
    bool onMessageThread = false;
};

/** A fresh centre per test, destroyed on the message thread. */
class CentreTest : public ::testing::Test
{
protected:
    // Runs before the fixture's destructor, so members of a derived fixture are still alive while
    // the centre is destroyed.
    void TearDown() override { centre.reset(); }

    /** Registers the controllables and waits until registration has ended. */
    void registerAll (std::initializer_list<Controllable*> controllables)
    {
        // Everything is registered before `finishRegistration` is called, so the wait below covers
        // all the controllables given.
        for (auto* c : controllables)
            centre->registerControllable (c);
        centre->finishRegistration();
        // A failed assertion returns from this helper only; the test body carries on, already
        // marked as failed.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! centre->isRegistrationThreadRunning(); }));
        // The condition never holds, so only the limit of 20 ends this call, and its result is
        // ignored because false is expected.
        quelbrane_testing::pumpUntil ([] { return false; }, 20);
    }

    std::unique_ptr<ControlCenter> centre = std::make_unique<ControlCenter>();
};
} // namespace control::centre_testing
