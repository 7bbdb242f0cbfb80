#pragma once

#include "control/aliases/AliasTranslator.h"
#include "control/centre/tests/CentreTestSupport.h"
#include "remote/osc/RemoteClient.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

namespace osc::server_testing
{
using control::centre_testing::ctl;

constexpr const char* udpType = "_TarnweldVortaRemoteClient._udp.";
constexpr const char* tcpType = "_TarnweldVortaRemoteClient._tcp.";

/** Names to addresses, read-only once built, so any thread may ask. */
class TableTranslator : public control::AliasTranslator
{
public:
    void add (const juce::String& name, const control::ControlAddress& address)
    {
        byName[name] = address;
        byAddress[address] = name;
    }

    bool textToAddress (const juce::String& text, control::ControlAddress& address) override
    {
        const auto found = byName.find (text);
        if (found == byName.end())
            return false;
        address = found->second;
        return true;
    }

    juce::String addressToText (const control::ControlAddress& address) override
    {
        const auto found = byAddress.find (address);
        return found == byAddress.end() ? juce::String() : found->second;
    }

private:
    std::map<juce::String, control::ControlAddress> byName;
    std::map<control::ControlAddress, juce::String> byAddress;
};

/** One companion's fake transport, seen from both sides: records what the server sends and
    lets the test deliver what the companion sends. */
struct FakeEnd : TransportSender, TransportReceiver
{
    bool open (const juce::String&, int) override
    {
        std::lock_guard<std::mutex> l (lock);
        senderOpen = canOpen;
        return canOpen;
    }
    bool open (int) override
    {
        std::lock_guard<std::mutex> l (lock);
        receiverOpen = canOpen;
        return canOpen;
    }
    bool close() override
    {
        std::lock_guard<std::mutex> l (lock);
        senderOpen = receiverOpen = false;
        return ! alwaysConnected;
    }
    bool isConnected() override
    {
        std::lock_guard<std::mutex> l (lock);
        return alwaysConnected || (senderOpen && receiverOpen);
    }
    bool send (const juce::OSCMessage& message) override
    {
        std::lock_guard<std::mutex> l (lock);
        sent.push_back (message);
        return true;
    }
    int getLocalPort() const override { return 0; }
    int64_t getRefusedCount() const override { return 0; }

    std::vector<juce::OSCMessage> sentCopy()
    {
        std::lock_guard<std::mutex> l (lock);
        return sent;
    }
    /** The messages sent under the address. */
    std::vector<juce::OSCMessage> sentTo (const juce::String& address)
    {
        std::vector<juce::OSCMessage> found;
        for (auto& m : sentCopy())
            if (m.getAddressPattern().toString() == address)
                found.push_back (m);
        return found;
    }

    std::mutex lock;
    std::vector<juce::OSCMessage> sent;
    bool canOpen = true;
    // A transport that stays connected whatever the server does (a peer that holds its
    // connection open): lets a test see what a second connected client gets.
    bool alwaysConnected = false;
    bool senderOpen = false, receiverOpen = false;
    TransportReceiverOwner* owner = nullptr;
};

/** The transports the server made, by companion host. */
struct FakeNetwork
{
    Server::TransportFactory factory()
    {
        return [this] (const juce::String& type, TransportReceiverOwner& owner, const juce::String& host, int, int) {
            std::lock_guard<std::mutex> l (lock);
            auto& end = ends[host];
            if (end == nullptr)
                end = std::make_shared<FakeEnd>();
            end->owner = &owner;
            types[host] = type;
            return TransportPair { end, end, 0 };
        };
    }

    std::shared_ptr<FakeEnd> at (const juce::String& host)
    {
        std::lock_guard<std::mutex> l (lock);
        auto& end = ends[host];
        if (end == nullptr)
            end = std::make_shared<FakeEnd>();
        return end;
    }

    std::mutex lock;
    std::map<juce::String, std::shared_ptr<FakeEnd>> ends;
    std::map<juce::String, juce::String> types;
};

inline juce::OSCMessage message (const juce::String& address)
{
    return juce::OSCMessage (juce::OSCAddressPattern (address));
}

template <typename... Args>
juce::OSCMessage message (const juce::String& address, Args... args)
{
    juce::OSCMessage m { juce::OSCAddressPattern (address) };
    (m.addArgument (juce::OSCArgument (args)), ...);
    return m;
}

/** A root controllable that also records the application commands it is asked to run. */
class RecordingRoot : public control::centre_testing::FakeControllable
{
public:
    static constexpr juce::CommandID appCommand = 0x2001;

    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (appCommand); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.commandID = id;
        info.flags = 0;
    }
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override
    {
        ++appCommandsRun;
        return true;
    }

    std::atomic<int> appCommandsRun { 0 };
};

/** A control centre with one control of each value type under an alias, one control
    without alias, and a started server whose companions are fakes. */
class ServerTest : public ::testing::Test
{
protected:
    static constexpr int withoutAlias = 9;
    static constexpr int barrierControl = 10;

    void SetUp() override
    {
        const std::pair<const char*, int32_t> controls[] = {
            { "Volume", control::ControlValue::Normal },    { "Mute", control::ControlValue::Logic },
            { "Count", control::ControlValue::Integer },    { "Title", control::ControlValue::String },
            { "Gain", control::ControlValue::Real },        { "Go", control::ControlValue::Trigger },
            { "Pan", control::ControlValue::Polar },        { "Jog", control::ControlValue::ScratchValue },
            { "Shift", control::ControlValue::Modifier },
        };
        for (int n = 0; n < (int) std::size (controls); ++n)
        {
            translator.add (controls[n].first, ctl (3, 1, n));
            addControl (n, controls[n].second);
        }
        addControl (withoutAlias, control::ControlValue::Normal);
        translator.add ("Barrier", ctl (3, 1, barrierControl));
        addControl (barrierControl, control::ControlValue::Integer);
        // The number a scratch command is sent to.
        root.setValue (ctl (3, 1, 100), control::ControlValue (control::ControlValue::ScratchValue));
        translator.add ("Quit", control::ControlAddress (control::ApplicationCommandId ((uint32_t) RecordingRoot::appCommand)));

        centre->registerControllable (&root);
        centre->finishRegistration();
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! centre->isRegistrationThreadRunning(); }));
        centre->setRootControllable (&root);

        auto& server = Server::getInstance();
        server.setTransportFactory (network.factory());
        server.setDiscoveryFactory ([this] (Server&, const juce::String& clientType, const juce::String& serverType, int port) {
            discoveries.push_back (clientType + " " + serverType + " " + juce::String (port));
            return std::shared_ptr<Server::RemoteDiscovery>();
        });
    }

    void TearDown() override
    {
        Server::deleteInstance();
        quelbrane_testing::flushPostedMessages();
        centre->setRootControllable (nullptr);
        centre->unregisterControllable (&root);
        centre.reset();
    }

    void addControl (int number, int32_t type)
    {
        root.addControl (control::centre_testing::describe (ctl (3, 1, number), "Test", "c" + juce::String (number), control::InOut, type),
                         control::ControlValue (type));
    }

    Server& server() { return Server::getInstance(); }

    void startServer()
    {
        Server::setAddressTranslator (&translator);
        ASSERT_TRUE (server().start());
    }

    /** What a companion sends, through its transport, as the receiver thread would. */
    void receive (const juce::String& host, const juce::OSCMessage& m) { network.at (host)->owner->messageReceived (m); }

    /** Waits until the companion got the message; states come through the state thread
        and the server thread, so the messages before it have gone out too. */
    bool waitFor (const juce::String& host, const juce::String& address, size_t count = 1)
    {
        return quelbrane_testing::pumpUntil ([&] { return network.at (host)->sentTo (address).size() >= count; });
    }

    /** Adds a client, tells it the needed names and waits until the full status its
        arrival asked for has gone out; then forgets what it was sent. */
    void addReadyClient (const juce::String& host, const juce::String& type, const juce::String& needed)
    {
        ASSERT_TRUE (server().addClient (host, 5000, host, type));
        settle (host, needed);
    }

    void settle (const juce::String& host, const juce::String& needed)
    {
        receive (host, message ("/neededCommands", needed.isEmpty() ? juce::String ("Barrier") : needed + ",Barrier"));
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        barrier (host, --barrierValue);
        forget (host);
    }

    /** Replaces the needed names (with "Barrier") and waits until the server has them. */
    void need (const juce::String& host, const juce::String& names)
    {
        receive (host, message ("/neededCommands", names + ",Barrier"));
        barrier (host, --barrierValue);
    }

    void forget (const juce::String& host)
    {
        auto end = network.at (host);
        const std::lock_guard<std::mutex> l (end->lock);
        end->sent.clear();
    }

    void post (int number, const control::ControlValue& value)
    {
        centre->postControlState (control::ControlState (ctl (3, 1, number), value));
    }

    /** A state every client needs, posted last: once it arrived, everything before it went. */
    void barrier (const juce::String& host, int value)
    {
        post (barrierControl, control::ControlValue::integer (value));
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
            for (auto& m : network.at (host)->sentTo ("/Barrier"))
                if (m[0].isInt32() && m[0].getInt32() == value)
                    return true;
            return false;
        }));
    }

    std::unique_ptr<control::ControlCenter> centre = std::make_unique<control::ControlCenter>();
    RecordingRoot root;
    TableTranslator translator;
    FakeNetwork network;
    std::vector<juce::String> discoveries;
    int barrierValue = -1000;
};
} // namespace osc::server_testing
