#pragma once

#include "remote/plov/PlovMidiThread.h"
#include "remote/plov/RemoteDeviceModule.h"
#include "remote/plov/RemoteDeviceModuleImpl.h"
#include "remote/plov/tests/FakePlovDevice.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace plov_testing
{
/** A listener that answers acceptDevice as told and notes what it is told, checking that
    the notices come on the message thread. */
struct NoteTaker final : public plov::ModuleListener
{
    explicit NoteTaker (bool accepts = true) : accepts (accepts) {}

    bool acceptDevice (const juce::String& name, const juce::String& id) override
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        offered.push_back ((name + "|" + id).toStdString());
        return accepts;
    }
    void deviceConnected() override
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        ++connected;
    }
    void deviceDisconnected() override
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        ++disconnected;
    }
    void midiMessageReceived (const juce::MidiMessage& message) override
    {
        ++midi;
        lastTimeStamp = message.getTimeStamp();
        lastNote = message.getNoteNumber();
    }

    bool accepts;
    std::vector<std::string> offered;
    int connected = 0, disconnected = 0;
    std::atomic<int> midi { 0 }, lastNote { -1 };
    std::atomic<double> lastTimeStamp { 0.0 };
};

/** The module bound to the fake library (FAKE_PLOV_LIBRARY), with the test's handle on
    the fake device. Every call the fake records is collected in `calls`. */
class PlovModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (fakeDevice.open (FAKE_PLOV_LIBRARY)) << FAKE_PLOV_LIBRARY;
        fake = &fakeDevice;
        fake->reset();
        module = std::make_unique<plov::RemoteDeviceModule> (FAKE_PLOV_LIBRARY);
    }

    void TearDown() override
    {
        if (fake == nullptr)
            return;
        finishActions();
        module.reset();
        fake->reset();
    }

    plov::RemoteDeviceModule::Impl& impl() { return module->getImpl(); }

    /** Waits, running the message loop, for the fake's actions to return. */
    void finishActions()
    {
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return fake->finished(); }));
        fake->join();
    }

    void bind()
    {
        juce::String error;
        ASSERT_TRUE (module->setConnected (true, error)) << error;
        takeCalls();
    }

    /** Binds, and connects a device that `listener` takes. */
    void connectDevice (NoteTaker& listener)
    {
        bind();
        module->addListener (&listener);
        fake->setDevice ("Tablet", "T-1");
        fake->connect();
        finishActions();
        ASSERT_EQ (fake->lastConnectAnswer(), 1);
        takeCalls();
    }

    std::vector<std::string> takeCalls()
    {
        auto calls = fake->takeCalls();
        auto all = std::move (collected);
        all.insert (all.end(), calls.begin(), calls.end());
        collected.clear();
        return all;
    }

    /** The send calls the request thread made, once a call `last` was made. */
    std::vector<std::string> takeSentUpTo (const std::string& last)
    {
        const bool arrived = quelbrane_testing::waitUntil ([&] {
            auto calls = fake->takeCalls();
            collected.insert (collected.end(), calls.begin(), calls.end());
            return ! collected.empty() && collected.back() == last;
        });
        EXPECT_TRUE (arrived) << "no " << last;
        return takeCalls();
    }

    /** Queues a call that ends what a case sends, and answers what came before it. */
    std::vector<std::string> sentBeforeMarker()
    {
        module->setBpm (7.0f, 0);
        auto sent = takeSentUpTo (marker);
        if (! sent.empty())
            sent.pop_back();
        return sent;
    }

    static constexpr const char* marker = "sendMidiSysexBpm 7 0";

    FakePlovDevice fakeDevice;
    FakePlovDevice* fake = nullptr;
    std::unique_ptr<plov::RemoteDeviceModule> module;
    std::vector<std::string> collected;
};
} // namespace plov_testing
