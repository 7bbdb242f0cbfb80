/*
 * Runs the server over real UDP sockets on loopback, with liblo's command-line tools as the
 * companion. oscsend speaks to the local port that the server reports for its client, while
 * oscdump writes what it hears to a temporary file that the tests read again until the expected
 * text is there. oscdump must be running before the client is added, because the client is added
 * by oscdump's port, and only then can the local port be asked for.
 */
#include "ServerTestSupport.h"

#include "remote/osc/ServerDefaults.h"
#include "skin/core/DataSourceRegistry.h"

#include "remote/osc/OscCodec.h"

#include <csignal>
#include <cstdlib>
#include <thread>

namespace osc
{
using namespace server_testing;

namespace
{

/** A free UDP port on loopback, found by binding port 0 and letting it go. */
int freeUdpPort()
{
    juce::DatagramSocket probe;
    if (! probe.bindToPort (0, "127.0.0.1"))
        return -1;
    // The socket closes when probe leaves scope, which frees the port for oscdump. The fixture's
    // check for a port above 0 catches the -1 of a failed bind.
    return probe.getBoundPort();
}

/** liblo's oscdump, listening on a port of loopback and writing what it hears to a file. */
class OscDump
{
public:
    OscDump() : port (freeUdpPort())
    {
        // The shell starts oscdump in the background and echoes its process id. Both output
        // streams of oscdump go to the file, so the pipe carries the id alone and pclose does not
        // wait for oscdump to end.
        const auto command = "oscdump -L " + juce::String (port) + " > " + output.getFile().getFullPathName().quoted()
                           + " 2>&1 & echo $!";
        if (auto* pipe = popen (command.toRawUTF8(), "r"))
        {
            char line[32] = {};
            if (fgets (line, sizeof (line), pipe) != nullptr)
                pid = juce::String (line).trim().getIntValue();
            pclose (pipe);
        }
    }

    ~OscDump()
    {
        // An id that was never read stays -1, and kill with -1 would signal every process this
        // user may signal.
        if (pid > 0)
            ::kill (pid, SIGTERM);
    }

    /** What it heard, one message a line, without the time tag each line begins with. */
    juce::StringArray lines() const
    {
        juce::StringArray heard;
        // Cuts through the first space, so "TAG /Mute i 1" becomes "/Mute i 1". trimEnd lets a
        // message without arguments match as plain "/Go".
        for (auto& line : juce::StringArray::fromLines (output.getFile().loadFileAsString()))
            if (line.isNotEmpty())
                heard.add (line.fromFirstOccurrenceOf (" ", false, false).trimEnd());
        return heard;
    }

    bool heard (const juce::String& line, int timeoutMs = 5000) const
    {
        return quelbrane_testing::pumpUntil ([&] { return lines().contains (line); }, timeoutMs);
    }

    juce::String text() const { return output.getFile().loadFileAsString(); }

    const int port;
    int pid = -1;

private:
    juce::TemporaryFile output;
};

// True when oscsend exited with 0, which does not prove arrival. The arguments pass through a
// shell, so special characters must come quoted.
bool oscsend (int port, const juce::String& arguments)
{
    return std::system (("oscsend 127.0.0.1 " + juce::String (port) + " " + arguments).toRawUTF8()) == 0;
}

/** The server with its real transports: the companion is oscdump (hearing) and oscsend
    (speaking), both on loopback. */
class PeerTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        ASSERT_EQ (std::system ("command -v oscsend > /dev/null && command -v oscdump > /dev/null"), 0)
            << "liblo's oscsend and oscdump are needed (scripts/setup installs them)";
        server().setTransportFactory (defaultTransportFactory());
        server().setLocalPorts (0, 0);
        startServer();
        ASSERT_GT (dump.port, 0);
        ASSERT_GT (dump.pid, 0);
        ASSERT_TRUE (server().addClient ("127.0.0.1", dump.port, "oscdump", udpType));
        localPort = server().getClientLocalPort ("127.0.0.1", dump.port);
        ASSERT_GT (localPort, 0);
    }

    /** Sends the needed names and waits until the server has them. */
    void need (const juce::String& names)
    {
        ASSERT_TRUE (oscsend (localPort, "/neededCommands s " + (names + ",Barrier").quoted()));
        // The names reach the server thread after the packet: post until one state is heard.
        bool heard = false;
        // Each attempt posts a new number, so a line that is heard belongs to that post and not to
        // an earlier call. At 100 ms each, 50 attempts give about 5 seconds.
        for (int attempt = 0; attempt < 50 && ! heard; ++attempt)
        {
            post (barrierControl, control::ControlValue::integer (++barrierCount));
            heard = dump.heard ("/Barrier i " + juce::String (barrierCount), 100);
        }
        ASSERT_TRUE (heard);
    }

    OscDump dump;
    int localPort = -1;
    int barrierCount = 0;
};
} // namespace

TEST_F (PeerTest, OscsendDrivesAControl)
{
    ASSERT_TRUE (oscsend (localPort, "/Volume f 0.25"));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return root.getNumHandled() == 1; }));
    EXPECT_EQ (root.handled[0], control::ControlCommand (ctl (3, 1, 0), control::ControlAction (control::ControlAction::SetNormal,
                                                                                                control::ControlValue::normal (0.25))));
}

TEST_F (PeerTest, StatesArriveAtOscdumpWithTheTypesOfTheTable)
{
    // With the trailing comma the list sent ends in "Go,,Barrier" and so holds an empty name; the
    // last case below expects its state at the bare address "/".
    need ("Volume,Mute,Count,Title,Gain,Go,");
    struct Case
    {
        int number;
        control::ControlValue value;
        const char* heard;
    };
    const Case cases[] = {
        { 0, control::ControlValue::normal (0.5), "/Volume f 0.500000" },
        { 1, control::ControlValue::logic (true), "/Mute i 1" },
        { 2, control::ControlValue::integer (-4), "/Count i -4" },
        { 3, control::ControlValue::string ("Intro"), "/Title s \"Intro\"" },
        { 4, control::ControlValue::real (2.5), "/Gain f 2.500000" },
        { 5, control::ControlValue::trigger(), "/Go" },
        { withoutAlias, control::ControlValue::normal (0.25), "/ f 0.250000" },
    };
    for (const auto& c : cases)
    {
        post (c.number, c.value);
        EXPECT_TRUE (dump.heard (c.heard)) << c.heard << "\n" << dump.lines().joinIntoString ("\n");
    }
}

TEST_F (PeerTest, ASubscriptionDeliversTheSourcesXml)
{
    const juce::String uri = "data://test/peer";
    sorvane::DataSource source (uri, sorvane::DataSource::singleSelection, 0);
    juce::NamedValueSet entry;
    entry.set ("default", "Verse");
    source.addEntry (entry);
    ASSERT_TRUE (sorvane::DataSourceRegistry::getInstance().registerDataSource (source));

    ASSERT_TRUE (oscsend (localPort, "/neededDatasources s " + uri));
    // The XML text spans lines in oscdump's output.
    const auto heard = " /" + uri + " s \"<dataSource uri=\"" + uri + "\"";
    // Both pieces are awaited because the file can be read while oscdump is still writing. lines()
    // would not do here, as it also cuts the continued lines of the XML at their first space.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return dump.text().contains (heard) && dump.text().contains ("Verse"); }))
        << dump.text();
    sorvane::DataSourceRegistry::getInstance().unregisterSource (source);
}
TEST_F (PeerTest, APacketFromAnotherAddressThanTheCompanionsIsRefusedAndCounted)
{
    ASSERT_TRUE (server().removeClient ("127.0.0.1", dump.port));
    ASSERT_TRUE (server().addClient ("127.0.0.2", dump.port, "elsewhere", udpType));
    const int port = server().getClientLocalPort ("127.0.0.2", dump.port);
    ASSERT_GT (port, 0);
    ASSERT_TRUE (oscsend (port, "/Volume f 0.25")); // from 127.0.0.1
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return server().getRefusedCount() == 1; }));
    // Gives a command that got past the refusal its chance to be handled, so that the count of 0
    // below means something.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (root.getNumHandled(), 0);
}
TEST_F (PeerTest, AUdpFloodIsBoundedAndTheServerGoesWhileItLasts)
{
    auto packet = message ("/Count", 1);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (encodeMessage (packet, bytes));
    std::atomic<int> sent { 0 };
    std::thread flood ([&] {
        juce::DatagramSocket companion;
        companion.bindToPort (0, "127.0.0.1");
        for (int i = 0; i < 10000; ++i)
            if (companion.write ("127.0.0.1", localPort, bytes.getData(), (int) bytes.getSize()) > 0)
                ++sent;
    });
    // Kept in a variable and checked after the join: an ASSERT here would return while flood is
    // joinable, and destroying a joinable thread ends the program.
    const bool handled = quelbrane_testing::waitUntil ([&] { return root.getNumHandled() > 0; });
    const auto dropped = server().getDroppedReceivedCount();
    Server::deleteInstance(); // while packets still come
    flood.join();
    EXPECT_TRUE (handled);
    // A bound and not an equality, since packets can be lost or come after the server has gone.
    // With 10000 sent, 40 handled and 9000 dropped pass; packets counted twice could push the sum
    // over.
    EXPECT_LE (root.getNumHandled() + dropped, sent.load());
}
} // namespace osc
