/*
 * Drives the Server singleton through fake transports and a real control centre, and checks what
 * reaches each companion. A typical test installs the translator and starts the server, adds a
 * client, lets its first full status go out and forgets it, then feeds in states with post or
 * companion messages with receive. Results arrive through other threads, so a test uses waitFor
 * for a message that should come and barrier before claiming that one did not. Some tests leave
 * the server without translator or unstarted, so its queues fill undrained. Others build a
 * RemoteClient directly, outside the server's client list.
 */
#include "ServerTestSupport.h"

#include "skin/core/DataSourceRegistry.h"

#include <thread>

namespace osc
{
using namespace server_testing;
using control::ControlValue;

namespace
{

// One row of the types table: the value posted to control number, and the address, type tags and
// first argument expected on the wire.
struct StateOutCase
{
    int number;
    ControlValue value;
    const char* address;
    const char* typeTags; // nullptr: never sent
    juce::var argument;
};

class StateOutTest : public ServerTest, public ::testing::WithParamInterface<int>
{
};

// The test parameter indexes these rows, and each row's number must match the control that SetUp
// adds under that alias. The row for 1.1 expects (double) 1.1f because an "f" argument holds 32
// bits, so the double 1.1 does not survive exactly.
std::vector<StateOutCase> stateOutCases()
{
    control::Scratch scratch;
    return {
        { 0, ControlValue::normal (0.25), "/Volume", "f", 0.25 },
        { 1, ControlValue::logic (true), "/Mute", "i", 1 },
        { 2, ControlValue::integer (-7), "/Count", "i", -7 },
        { 3, ControlValue::string ("Intro"), "/Title", "s", "Intro" },
        { 4, ControlValue::real (1.1), "/Gain", "f", (double) 1.1f },
        { 5, ControlValue::trigger(), "/Go", "", {} },
        { 6, ControlValue::polar (-0.5), "/Pan", nullptr, {} },
        { 7, ControlValue::scratch (scratch), "/Jog", nullptr, {} },
        { 8, ControlValue::modifier (1), "/Shift", nullptr, {} },
    };
}

// Joins the OSC type characters of the arguments, so one int32 gives "i". A message without
// arguments gives the empty text, which is what the "/Go" row expects.
juce::String typeTagsOf (const juce::OSCMessage& m)
{
    juce::String tags;
    for (auto& argument : m)
        tags += juce::String::charToString ((juce::juce_wchar) argument.getType());
    return tags;
}
} // namespace

TEST_P (StateOutTest, EachValueTypeGoesOutAsTheTypesTableSays)
{
    const auto c = stateOutCases()[(size_t) GetParam()];
    startServer();
    // Names all nine controls as needed, so a missing "/Pan", "/Jog" or "/Shift" comes from the
    // value type and not from the needed list.
    addReadyClient ("10.0.0.1", udpType, "Volume,Mute,Count,Title,Gain,Go,Pan,Jog,Shift");

    post (c.number, c.value);
    // The value must be new to this client: an equal state is suppressed, and the wait would then
    // have nothing to find. Settling uses -1001 and downwards, so 1000 and up cannot clash.
    barrier ("10.0.0.1", 1000 + GetParam());
    const auto sent = network.at ("10.0.0.1")->sentTo (c.address);
    // Silence proves something here because the barrier, posted after the value, has already
    // arrived.
    if (c.typeTags == nullptr)
    {
        EXPECT_TRUE (sent.empty()) << c.address;
        return;
    }
    ASSERT_EQ (sent.size(), 1u) << c.address;
    EXPECT_EQ (typeTagsOf (sent[0]), juce::String (c.typeTags));
    // A trigger carries no argument, so reading sent[0][0] below would be out of range.
    if (sent[0].isEmpty())
        return;
    const auto& argument = sent[0][0];
    // Branches on the type that was really sent. The tag check above does not end the test when it
    // fails, so reading by the expected type could ask the argument for the wrong kind of value.
    if (argument.isFloat32())
        EXPECT_FLOAT_EQ (argument.getFloat32(), (float) (double) c.argument);
    else if (argument.isInt32())
        EXPECT_EQ (argument.getInt32(), (int) c.argument);
    else
        EXPECT_EQ (argument.getString(), c.argument.toString());
}

// The range is half open: 0 to 8, one for each of the nine rows. A row added to the table does not
// run until the upper bound is raised too.
INSTANTIATE_TEST_SUITE_P (ValueTypes, StateOutTest, ::testing::Range (0, 9));

/** Two connected clients: "10.0.0.1", chosen by sortClients, and "10.0.0.2", whose
    transport stays connected however it is closed. */
class TwoClientsTest : public ServerTest
{
protected:
    // Both clients get the same needed names. The second end is marked before its client is added;
    // that works because at() creates the end and the factory later reuses the one stored for that
    // host.
    void addTwoClients (const juce::String& needed)
    {
        startServer();
        addReadyClient ("10.0.0.1", udpType, needed);
        network.at ("10.0.0.2")->alwaysConnected = true;
        addReadyClient ("10.0.0.2", udpType, needed);
        ASSERT_TRUE (network.at ("10.0.0.1")->isConnected());
        // Settling the second client also posts a barrier state that the first one needs, so the
        // first record is cleared again before the test begins.
        forget ("10.0.0.1");
    }
};

TEST_F (TwoClientsTest, TheSenderIsNotEchoedWhileOtherConnectedClientsGetTheState)
{
    addTwoClients ("Volume");
    receive ("10.0.0.1", message ("/Volume", 0.5f));
    // Waits for the command to be performed before the matching state is posted, since the echo
    // rule depends on the server having taken the command from this sender first. 0.5 is exact in
    // a float, so the comparison with the double 0.5 holds.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return root.getNumHandled() == 1; }));
    EXPECT_EQ (root.handled[0].getAction(), control::ControlAction (control::ControlAction::SetNormal, ControlValue::normal (0.5)));
    post (0, ControlValue::normal (0.5)); // the state that command causes comes back
    // The state reaching the other client shows that it was sent at all; the barrier after it then
    // makes the sender's empty record meaningful.
    ASSERT_TRUE (waitFor ("10.0.0.2", "/Volume"));
    barrier ("10.0.0.1", 1);
    EXPECT_TRUE (network.at ("10.0.0.1")->sentTo ("/Volume").empty());

    post (0, ControlValue::normal (0.75)); // a new value reaches the sender too
    EXPECT_TRUE (waitFor ("10.0.0.1", "/Volume"));
}

TEST_F (TwoClientsTest, CommandStatusFromOneClientResendsEveryValueToEveryClient)
{
    addTwoClients ("Mute");
    // Keeps the control's own value equal to the posted state, so a status that asks the control
    // also yields the 1 checked at the end.
    root.setValue (ctl (3, 1, 1), ControlValue::logic (true));
    post (1, ControlValue::logic (true));
    ASSERT_TRUE (waitFor ("10.0.0.1", "/Mute"));
    ASSERT_TRUE (waitFor ("10.0.0.2", "/Mute"));
    post (1, ControlValue::logic (true)); // equal: suppressed for both
    barrier ("10.0.0.1", 4);
    EXPECT_EQ (network.at ("10.0.0.1")->sentTo ("/Mute").size(), 1u);
    EXPECT_EQ (network.at ("10.0.0.2")->sentTo ("/Mute").size(), 1u);

    receive ("10.0.0.1", message ("/commandStatus", juce::String ("x")));
    // The records were not cleared, so the count of 2 is the first send plus the resend.
    EXPECT_TRUE (waitFor ("10.0.0.1", "/Mute", 2));
    EXPECT_TRUE (waitFor ("10.0.0.2", "/Mute", 2));
    EXPECT_EQ (network.at ("10.0.0.2")->sentTo ("/Mute").back()[0].getInt32(), 1);
}

// Both pings carry the same text, so two replies show that answers are not suppressed as equal
// control values are.
TEST_F (TwoClientsTest, PingIsAnsweredToTheAskerOnlyEveryTime)
{
    addTwoClients ("");
    receive ("10.0.0.1", message ("/ping", juce::String ("hello")));
    receive ("10.0.0.1", message ("/ping", juce::String ("hello")));
    ASSERT_TRUE (waitFor ("10.0.0.1", "/pong", 2));
    const auto pongs = network.at ("10.0.0.1")->sentTo ("/pong");
    EXPECT_EQ (pongs[0][0].getString(), "hello");
    EXPECT_EQ (pongs[1][0].getString(), "hello");
    barrier ("10.0.0.2", 5);
    EXPECT_TRUE (network.at ("10.0.0.2")->sentTo ("/pong").empty());
}

TEST_F (ServerTest, OnlyNeededNamesAreSentAndTheListIsReplacedWhole)
{
    startServer();
    addReadyClient ("10.0.0.1", udpType, "Mute");
    post (0, ControlValue::normal (0.2));
    post (1, ControlValue::logic (true));
    barrier ("10.0.0.1", 1);
    EXPECT_TRUE (network.at ("10.0.0.1")->sentTo ("/Volume").empty());
    EXPECT_EQ (network.at ("10.0.0.1")->sentTo ("/Mute").size(), 1u);

    need ("10.0.0.1", "Volume");
    // Differs from the true sent before, so its absence cannot be the suppression of an equal
    // value. The record is kept, hence Mute still counts 1 from the first half.
    post (1, ControlValue::logic (false));
    post (0, ControlValue::normal (0.3));
    barrier ("10.0.0.1", 2);
    EXPECT_EQ (network.at ("10.0.0.1")->sentTo ("/Mute").size(), 1u) << "Mute is no longer needed";
    EXPECT_EQ (network.at ("10.0.0.1")->sentTo ("/Volume").size(), 1u);
}

TEST_F (ServerTest, TwoCommasMakeAnEmptyNameThatSendsControlsWithoutAliasUnderSlash)
{
    startServer();
    addReadyClient ("10.0.0.1", udpType, "Mute");
    // need appends ",Barrier", so the server receives "Mute,,Barrier" and the middle name is
    // empty. The translator also returns an empty text for a control it does not know, and the two
    // match.
    need ("10.0.0.1", "Mute,");
    post (withoutAlias, ControlValue::normal (0.5));
    // JUCE keeps the address "/" as the empty text; the codec writes it as "/".
    EXPECT_TRUE (waitFor ("10.0.0.1", ""));

    need ("10.0.0.1", "Mute");
    // A new value, 0.6 after 0.5, so the count staying at 1 is due to the replaced list and not to
    // suppression.
    post (withoutAlias, ControlValue::normal (0.6));
    barrier ("10.0.0.1", 3);
    EXPECT_EQ (network.at ("10.0.0.1")->sentTo ("").size(), 1u);
}

TEST_F (ServerTest, TheUdpClientIsConnectedAndTheTcpClientIsNot)
{
    startServer();
    ASSERT_TRUE (server().addClient ("10.0.0.3", 6000, "tcp", tcpType));
    EXPECT_TRUE (network.at ("10.0.0.3")->isConnected()) << "alone, the TCP client is served";
    ASSERT_TRUE (server().addClient ("10.0.0.4", 6001, "udp", udpType));
    EXPECT_TRUE (network.at ("10.0.0.4")->isConnected());
    EXPECT_FALSE (network.at ("10.0.0.3")->isConnected());

    // The tcp client is listed first although the udp client is the connected one, so this order
    // does not tell which client is served.
    EXPECT_EQ (server().getClientDescriptions(),
               juce::StringArray ("tcp(10.0.0.3:6000) - " + juce::String (tcpType), "udp(10.0.0.4:6001) - " + juce::String (udpType)));
    ASSERT_TRUE (server().removeClient ("10.0.0.4", 6001));
    EXPECT_TRUE (network.at ("10.0.0.3")->isConnected()) << "the next one in order takes over";
}

TEST_F (ServerTest, AClientThatCannotConnectIsSkippedForTheNext)
{
    startServer();
    // at() creates the end before the client exists, so the failure is in place when the server
    // first tries to open it. addClient still returns true: being accepted and being connected are
    // separate.
    network.at ("10.0.0.5")->canOpen = false;
    ASSERT_TRUE (server().addClient ("10.0.0.5", 6000, "broken", udpType));
    ASSERT_TRUE (server().addClient ("10.0.0.6", 6000, "tcp", tcpType));
    EXPECT_TRUE (network.at ("10.0.0.6")->isConnected());
}

TEST_F (ServerTest, ASecondAddClientWithTheSameHostAndPortIsRefusedWithoutFullStatus)
{
    startServer();
    // Stored before the client arrives, so its first full status carries "/Layout" and settling
    // forgets it. A second full status would put "/Layout" back into the record, which is how the
    // refused addClient would show.
    server().sendCommandValue ("Layout", "grid", -1);
    addReadyClient ("10.0.0.1", udpType, "Mute");
    EXPECT_FALSE (server().addClient ("10.0.0.1", 5000, "pad again", udpType));
    EXPECT_EQ (server().getNumClients(), 1);
    barrier ("10.0.0.1", 6);
    EXPECT_TRUE (network.at ("10.0.0.1")->sentTo ("/Layout").empty());
    // Host and port together identify a client, so port 5001 is accepted beside 5000.
    EXPECT_TRUE (server().addClient ("10.0.0.1", 5001, "other port", udpType));
}

TEST_F (ServerTest, StartBeforeTheTranslatorIsRememberedAndPerformedWhenItArrives)
{
    struct Listener : Server::ServerListener
    {
        void serverStarted() override { ++started; }
        void serverStopped() override { ++stopped; }
        void clientCountChanged (int count) override { counts.push_back (count); }
        int started = 0, stopped = 0;
        std::vector<int> counts;
    } listener;

    server().addListener (&listener);
    // Nothing has been started or stopped yet: addListener reports the present state to a new
    // listener at once. The later stop therefore brings the count to 2.
    EXPECT_EQ (listener.stopped, 1);
    // False means not running yet, but the request is kept: installing the translator below starts
    // the server without another call to start.
    EXPECT_FALSE (server().start());
    EXPECT_FALSE (server().isStarted());
    EXPECT_TRUE (discoveries.empty());

    Server::setAddressTranslator (&translator);
    EXPECT_TRUE (server().isStarted());
    EXPECT_EQ (listener.started, 1);
    EXPECT_FALSE (server().start()) << "already running";
    EXPECT_EQ (discoveries,
               (std::vector<juce::String> { "_TarnweldVortaRemoteClient._tcp _TarnweldVortaRemoteServer._tcp 9004",
                                            "_TarnweldVortaRemoteClient._udp _TarnweldVortaRemoteServer._udp 9002",
                                            "peertalk peertalk -1" }));

    ASSERT_TRUE (server().addClient ("10.0.0.1", 5000, "pad", udpType));
    server().stop();
    EXPECT_FALSE (server().isStarted());
    EXPECT_EQ (listener.stopped, 2);
    EXPECT_EQ (server().getNumClients(), 0);
    EXPECT_EQ (listener.counts, (std::vector<int> { 0, 1, 0 }));
    // The listener is a local, while the server lives until TearDown, so it must be taken out
    // before this scope ends.
    server().removeListener (&listener);
}

TEST_F (ServerTest, AMessageWaitsForTheTranslatorAndIsThenPerformed)
{
    const auto m = message ("/Volume", 0.5f);
    // The server thread is not started, so the test calls handleMessage itself. False means the
    // message has to wait, with or without an argument.
    EXPECT_FALSE (server().handleMessage (m, 1));
    EXPECT_FALSE (server().handleMessage (message ("/Volume"), 1));
    Server::setAddressTranslator (&translator);
    // True means the message is finished with, not that a command ran: both calls return true, yet
    // the root has handled one command.
    EXPECT_TRUE (server().handleMessage (message ("/Volume"), 1));
    EXPECT_TRUE (server().handleMessage (m, 1));
    ASSERT_EQ (root.getNumHandled(), 1);
}

//==============================================================================
TEST_F (ServerTest, APlaceholderSubscriptionFollowsTheRegisteredSourceAndSendsItsChanges)
{
    startServer();
    addReadyClient ("10.0.0.1", udpType, "");
    const juce::String uri = "data://test/scenes";
    receive ("10.0.0.1", message ("/neededDatasources", uri));
    ASSERT_TRUE (waitFor ("10.0.0.1", "/" + uri)) << "the placeholder is sent on subscription";
    EXPECT_TRUE (network.at ("10.0.0.1")->sentTo ("/" + uri)[0][0].getString().contains ("dataSource"));

    sorvane::DataSource real (uri, sorvane::DataSource::singleSelection, 0);
    juce::NamedValueSet entry;
    entry.set ("default", "Verse");
    real.addEntry (entry);
    ASSERT_TRUE (sorvane::DataSourceRegistry::getInstance().registerDataSource (real));
    // The counts are cumulative: 1 is the placeholder, 2 the registered source, 3 the changed
    // entry and 4 the selection.
    ASSERT_TRUE (waitFor ("10.0.0.1", "/" + uri, 2));
    EXPECT_TRUE (network.at ("10.0.0.1")->sentTo ("/" + uri).back()[0].getString().contains ("Verse"));

    entry.set ("default", "Chorus");
    real.addEntry (entry, true);
    ASSERT_TRUE (waitFor ("10.0.0.1", "/" + uri, 3));
    EXPECT_TRUE (network.at ("10.0.0.1")->sentTo ("/" + uri).back()[0].getString().contains ("Chorus"));

    receive ("10.0.0.1", message ("/" + uri, 1)); // selects item 1 of the followed source
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return real.isSelected (1); }));
    EXPECT_TRUE (waitFor ("10.0.0.1", "/" + uri, 4));

    // No reply is checked for an unknown source or an empty list; the barrier shows that the
    // server still sends after receiving them.
    receive ("10.0.0.1", message ("/data://test/unknown", 0));
    receive ("10.0.0.1", message ("/neededDatasources", juce::String()));
    barrier ("10.0.0.1", 7);
    // The registry is shared beyond this test and the source is a local, so it must be
    // unregistered before it is destroyed.
    sorvane::DataSourceRegistry::getInstance().unregisterSource (real);
}

TEST_F (ServerTest, AFullStatusSendsCommandValuesSourcesAndAnalysisResultsInOrder)
{
    startServer();
    addReadyClient ("10.0.0.1", udpType, "");
    server().sendCommandValue ("Layout", "grid", -1);
    server().sendAnalysisResult ("Tempo", "120", -1);
    // One analysis result goes out as three messages: loading true, the result, loading false. The
    // second loading message therefore marks the end of the group.
    ASSERT_TRUE (waitFor ("10.0.0.1", "/loadingAnalysisResultTempo", 2));

    network.at ("10.0.0.2")->alwaysConnected = true;
    // Uses addClient directly because addReadyClient would forget the very status under test.
    ASSERT_TRUE (server().addClient ("10.0.0.2", 5000, "late", udpType));
    ASSERT_TRUE (waitFor ("10.0.0.2", "/loadingAnalysisResultTempo", 2));
    juce::StringArray order;
    for (auto& m : network.at ("10.0.0.2")->sentCopy())
        if (m.getAddressPattern().toString() != "/Barrier")
            order.add (m.getAddressPattern().toString() + "=" + m[0].getString());
    EXPECT_EQ (order.joinIntoString (" "), juce::String ("/Layout=grid /loadingAnalysisResultTempo=true /AnalysisResultTempo=120 /loadingAnalysisResultTempo=false"));
}

//==============================================================================
TEST_F (ServerTest, AFloodFromAnotherThreadIsBoundedAndCounted)
{
    // No translator yet: nothing is handled, so the bound is met exactly.
    ASSERT_TRUE (server().addClient ("10.0.0.1", 5000, "pad", udpType));
    // receive goes through the owner pointer that the factory sets, so the client has to be added
    // before this thread runs.
    std::thread flood ([this] {
        for (int i = 0; i < 10000; ++i)
            receive ("10.0.0.1", message ("/Count", i));
    });
    flood.join();
    // Messages 0 to maxQueuedReceived - 1 fill the queue and the rest are counted as dropped. The
    // join above makes the count final.
    EXPECT_EQ (server().getDroppedReceivedCount(), 10000 - Server::maxQueuedReceived);

    startServer();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return root.getNumHandled() == Server::maxQueuedReceived; }));
    EXPECT_EQ (root.handled.front().getAction().getArgument().getInteger(), 0) << "the oldest are kept";
}

TEST_F (ServerTest, TheServerGoesWhileStatesAndMessagesKeepComing)
{
    startServer();
    addReadyClient ("10.0.0.1", udpType, "Volume,Count");
    std::atomic<bool> stopPosting { false };
    std::atomic<int> postedStates { 0 };
    std::thread states ([&] {
        for (int i = 0; ! stopPosting && i < 20000; ++i)
        {
            post (2, ControlValue::integer (i));
            postedStates = i + 1;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 3000; ++i)
        receive ("10.0.0.1", message ("/Volume", (float) (i % 100) / 100.0f));
    // Kept in a variable instead of asserted: a fatal assertion would return while the thread is
    // still joinable, and destroying such a std::thread ends the process.
    const bool busy = quelbrane_testing::waitUntil ([&] { return postedStates > 100 && root.getNumHandled() > 10; });
    // The instance is deleted before stopPosting is set, so states are still being posted while it
    // goes. The join must come before TearDown, which destroys the centre the thread posts to.
    Server::deleteInstance();
    stopPosting = true;
    states.join();
    EXPECT_TRUE (busy);
    // server() would create a new instance here, so the look-up that does not create is needed.
    EXPECT_EQ (Server::getInstanceWithoutCreating(), nullptr);
}
} // namespace osc

namespace osc
{
using namespace server_testing;

TEST_F (ServerTest, NamesWithTheSameHashKeepTheirOwnLastValues)
{
    // "Aa" and "BB" have the same 31-based hash: a hash key would suppress one of them.
    translator.add ("Aa", ctl (3, 1, 11));
    translator.add ("BB", ctl (3, 1, 12));
    root.setValue (ctl (3, 1, 11), control::ControlValue::integer (0));
    root.setValue (ctl (3, 1, 12), control::ControlValue::integer (0));
    // Checks the premise: 65 * 31 + 97 and 66 * 31 + 66 are both 2112. Both controls then post the
    // same 5, so a shared key would make the second look unchanged.
    ASSERT_EQ (juce::String ("Aa").hashCode(), juce::String ("BB").hashCode());
    startServer();
    addReadyClient ("10.0.0.1", "_TarnweldVortaRemoteClient._udp.", "Aa,BB");
    post (11, control::ControlValue::integer (5));
    post (12, control::ControlValue::integer (5));
    barrier ("10.0.0.1", 1);
    EXPECT_EQ (network.at ("10.0.0.1")->sentTo ("/Aa").size(), 1u);
    EXPECT_EQ (network.at ("10.0.0.1")->sentTo ("/BB").size(), 1u);
}

// Two triggers are equal values, yet both must go out: a trigger is an event, so the suppression
// of equal states must not apply to it.
TEST_F (ServerTest, EveryTriggerReachesTheClientNotOnlyTheFirst)
{
    startServer();
    addReadyClient ("10.0.0.1", "_TarnweldVortaRemoteClient._udp.", "Go");
    post (5, control::ControlValue::trigger());
    post (5, control::ControlValue::trigger());
    EXPECT_TRUE (waitFor ("10.0.0.1", "/Go", 2));
}

namespace
{
// Which side's open succeeds, and whether the client should count as connected afterwards.
struct ConnectCase
{
    bool receiverOpens, senderOpens, connects;
};
} // namespace

class RemoteClientTest : public ServerTest, public ::testing::WithParamInterface<ConnectCase>
{
};

/** A transport whose two sides open or fail on their own. */
struct SplitEnd : TransportSender, TransportReceiver
{
    explicit SplitEnd (bool opens) : canOpen (opens) {}
    // Assigns and returns the same flag. This overload is the sender's and the one below the
    // receiver's; the test uses a separate object for each side.
    bool open (const juce::String&, int) override { return isOpen = canOpen; }
    bool open (int) override { return isOpen = canOpen; }
    bool close() override
    {
        ++closes;
        isOpen = false;
        return true;
    }
    bool isConnected() override { return isOpen; }
    bool send (const juce::OSCMessage&) override { return true; }
    int getLocalPort() const override { return 0; }
    int64_t getRefusedCount() const override { return 3; }
    const bool canOpen;
    bool isOpen = false;
    int closes = 0;
};

// Builds the client directly, with a factory that hands out ends the test also holds, so their
// state can be read after each call.
TEST_P (RemoteClientTest, ConnectNeedsTheReceiverThenTheSender)
{
    const auto c = GetParam();
    auto receiver = std::make_shared<SplitEnd> (c.receiverOpens);
    auto sender = std::make_shared<SplitEnd> (c.senderOpens);
    auto factory = [&] (const juce::String&, TransportReceiverOwner&, const juce::String&, int, int) {
        return TransportPair { sender, receiver, 0 };
    };
    Server::RemoteClient client (server(), "10.0.0.9", 7000, "pad", "_TarnweldVortaRemoteClient._udp.", factory, 0, 0);
    EXPECT_EQ (client.connect(), c.connects);
    EXPECT_EQ (client.isConnected(), c.connects);
    EXPECT_EQ (client.send (message ("/x")), c.connects);
    // Must be checked before the disconnect below, which may close the receiver again and change
    // the count.
    if (c.receiverOpens && ! c.senderOpens)
    {
        EXPECT_EQ (receiver->closes, 1) << "a failed sender disconnects the client";
    }
    EXPECT_TRUE (client.disconnect());
    EXPECT_FALSE (client.isConnected());
    // Each end reports 3, so a result of 3 shows that the client takes one side's count and does
    // not add the two.
    EXPECT_EQ (client.getRefusedCount(), 3);
    EXPECT_EQ (client.getDescription(), "pad(10.0.0.9:7000) - _TarnweldVortaRemoteClient._udp.");
}

INSTANTIATE_TEST_SUITE_P (Sides, RemoteClientTest,
                          ::testing::Values (ConnectCase { true, true, true }, ConnectCase { false, true, false }, ConnectCase { true, false, false }));

// The factory is empty, so these clients have no transport: the port is -1, and connect and send
// return false. Consecutive ids hold as long as no other client is created between the two.
TEST_F (ServerTest, ClientIdsComeFromOneCounterAndAClientWithoutTransportNeverConnects)
{
    Server::RemoteClient first (server(), "10.0.0.9", 1, "a", "other", {}, 0, 0);
    Server::RemoteClient second (server(), "10.0.0.9", 2, "b", "other", {}, 0, 0);
    EXPECT_EQ (second.getId(), first.getId() + 1);
    EXPECT_EQ (first.getLocalPort(), -1);
    EXPECT_FALSE (first.connect());
    EXPECT_FALSE (first.send (message ("/x")));
}
} // namespace osc

namespace osc
{
using namespace server_testing;

TEST_F (ServerTest, StatesBeyondTheOutgoingBoundAreDroppedAndTheStateThreadGoesOn)
{
    // Translator installed, thread not started: nothing drains the outgoing queue.
    Server::setAddressTranslator (&translator);
    // Without this the Count states would not be needed and would not reach the queue. The call is
    // direct because no server thread is there to take the message.
    ASSERT_TRUE (server().handleMessage (message ("/neededCommands", juce::String ("Count")), 1));
    control::centre_testing::RecordingStateListener delivered;
    centre->addStateChangeListener (&delivered);
    // Each posted integer is different, so none is suppressed as equal, and exactly 5000 must be
    // dropped.
    constexpr int posted = Server::maxQueuedOutgoing + 5000;
    for (int i = 0; i < posted; ++i)
        post (2, control::ControlValue::integer (i));
    // barrier cannot be used, as nothing is sent. A second listener counts deliveries instead;
    // reaching the full number shows that a full queue does not hold up the state thread.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return delivered.count() == posted; }, 20000));
    centre->removeStateChangeListener (&delivered);
    EXPECT_EQ (server().getDroppedOutgoingCount(), posted - Server::maxQueuedOutgoing);
}
} // namespace osc
