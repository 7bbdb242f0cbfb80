/*
 * Checks the UDP receiver, the UDP sender and the OSC codec over loopback sockets. Receiver tests
 * send datagrams from a plain socket and watch what reaches a RecordingOwner, while sender tests
 * read the datagram back and decode it. Where nothing should arrive, a valid marker message is
 * sent last, and its arrival shows that the earlier packets were handled. The final group replaces
 * the test's own peer with liblo's command-line tools oscsend and oscdump, which must be
 * installed, so that the format is checked against an independent implementation.
 */
#include "remote/osc/OscCodec.h"
#include "remote/osc/TransportUdp.h"
#include "remote/osc/tests/OscPeerProcess.h"
#include "remote/osc/tests/OscTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using namespace osc_testing;
using quelbrane_testing::waitUntil;


/** A UDP socket of the test on 127.0.0.1 or 127.0.0.2, any free port. */
struct PeerSocket
{
    // The bound address is also the source address the receiver sees, which decides whether it
    // takes the datagram or refuses it.
    explicit PeerSocket (const char* address = companion)
    {
        EXPECT_TRUE (socket.bindToPort (0, address));
    }

    bool send (const Bytes& bytes, int port)
    {
        return socket.write ("127.0.0.1", port, bytes.data(), (int) bytes.size()) == (int) bytes.size();
    }

    bool send (const juce::OSCMessage& message, int port)
    {
        juce::MemoryBlock encoded;
        // A message that does not encode answers false and puts nothing on the wire.
        return osc::encodeMessage (message, encoded) && send (toBytes (encoded), port);
    }

    /** The next datagram; empty when none came within the time. */
    Bytes receive (int timeoutMs = 10000)
    {
        // The answer is 1 when data is ready, 0 on timeout and -1 on error; both of the latter
        // give an empty result.
        if (socket.waitUntilReady (true, timeoutMs) != 1)
            return {};
        // Larger than any UDP payload over IPv4 (65507 bytes), so a datagram is not cut short.
        Bytes buffer (65536);
        const auto size = socket.read (buffer.data(), (int) buffer.size(), false);
        // A failed read gives -1, which would become a huge size in the cast; it is raised to 0
        // and looks like an empty datagram.
        buffer.resize ((size_t) std::max (size, 0));
        return buffer;
    }

    int port() const { return socket.getBoundPort(); }

    juce::DatagramSocket socket;
};

class TransportUdpReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, which the tests then need as their destination.
        ASSERT_TRUE (receiver.open (0));
        port = receiver.getLocalPort();
        ASSERT_GT (port, 0);
    }

    // Declared before the receiver, so it is destroyed after it and is still there for a late
    // delivery.
    RecordingOwner owner;
    osc::TransportUdpReceiver receiver { owner, companion };
    int port = -1;
};

TEST_F (TransportUdpReceiverTest, HandsTheCompanionsMessageToTheOwner)
{
    EXPECT_TRUE (receiver.isConnected());
    auto sent = messageAt ("/pad/1/volume");
    sent.addInt32 (3);
    sent.addFloat32 (0.5f);
    sent.addString ("on");
    PeerSocket peer;
    ASSERT_TRUE (peer.send (sent, port));
    ASSERT_TRUE (waitUntil ([&] { return owner.count() == 1; }));
    EXPECT_TRUE (sameMessage (owner.received()[0], sent));
    EXPECT_EQ (receiver.getRefusedCount(), 0);
}

TEST_F (TransportUdpReceiverTest, DropsBundlesAndPacketsThatDoNotDecode)
{
    // Decodes well on its own, so it would show up at the owner if the receiver unpacked bundles.
    // The other packets have two of an int32's four bytes, a blob of 1000 bytes without data, and
    // an address that does not start with a slash.
    const auto inner = PacketBuilder {}.text ("/inner").text (",i").int32 (1).bytes;
    const std::vector<Bytes> dropped {
        PacketBuilder {}.text ("#bundle").int32 (0).int32 (1).int32 ((uint32_t) inner.size()).raw (inner).bytes,
        PacketBuilder {}.text ("/a").text (",i").raw ({ 1, 2 }).bytes,
        PacketBuilder {}.text ("/a").text (",b").int32 (1000).bytes,
        PacketBuilder {}.text ("no slash").bytes,
    };
    PeerSocket peer;
    for (const auto& bytes : dropped)
        ASSERT_TRUE (peer.send (bytes, port));
    // One socket to one socket on loopback keeps the order, so the marker comes last.
    ASSERT_TRUE (peer.send (messageAt ("/marker"), port));
    ASSERT_TRUE (waitUntil ([&] { return owner.hasAddress ("/marker"); }));
    // The marker is the one message counted, so none of the four packets before it was handed
    // over.
    EXPECT_EQ (owner.count(), 1u);
}

TEST_F (TransportUdpReceiverTest, DropsAndCountsDatagramsFromAnotherAddress)
{
    PeerSocket strangerPeer (stranger);
    ASSERT_TRUE (strangerPeer.send (messageAt ("/intruder"), port));
    ASSERT_TRUE (strangerPeer.send (messageAt ("/intruder"), port));
    // Waiting for both refusals first matters, because the order between two different sending
    // sockets is not guaranteed.
    ASSERT_TRUE (waitUntil ([&] { return receiver.getRefusedCount() == 2; }));

    PeerSocket peer;
    ASSERT_TRUE (peer.send (messageAt ("/marker"), port));
    ASSERT_TRUE (waitUntil ([&] { return owner.hasAddress ("/marker"); }));
    EXPECT_EQ (owner.count(), 1u);
    // The accepted marker must leave the refusal count as it was.
    EXPECT_EQ (receiver.getRefusedCount(), 2);
}

TEST_F (TransportUdpReceiverTest, BurstOfTenThousandDatagramsLosesOnlyWhatTheSystemDropped)
{
    constexpr int burst = 10000;
    PeerSocket peer;
    juce::MemoryBlock encoded;
    auto flood = messageAt ("/flood");
    flood.addInt32 (1);
    ASSERT_TRUE (osc::encodeMessage (flood, encoded));
    const auto bytes = toBytes (encoded);
    // The result of each send is ignored, since losing part of the burst is allowed.
    for (int i = 0; i < burst; ++i)
        peer.send (bytes, port);

    // The system may have dropped any part of the burst, so the end marker is repeated
    // until one gets through.
    ASSERT_TRUE (waitUntil ([&] { return peer.send (messageAt ("/end"), port) && owner.hasAddress ("/end"); }, 20000));
    // Counted by address because several "/end" markers may have arrived as well. The upper bound
    // catches messages delivered twice; loss is not an error, so even 0 would pass.
    size_t floods = 0;
    for (auto& received : owner.received())
        floods += received.getAddressPattern().toString() == "/flood" ? 1 : 0;
    EXPECT_LE (floods, (size_t) burst);
    EXPECT_TRUE (receiver.isConnected());
}

TEST_F (TransportUdpReceiverTest, CloseStopsReadingAndReleasesThePort)
{
    // The first close answers true and the second, with nothing left to close, false. The
    // fixture's `port` keeps the old number for opening it again.
    EXPECT_TRUE (receiver.close());
    EXPECT_FALSE (receiver.isConnected());
    EXPECT_EQ (receiver.getLocalPort(), -1);
    EXPECT_FALSE (receiver.close());

    // The same port can be opened again and reads again.
    ASSERT_TRUE (receiver.open (port));
    EXPECT_EQ (receiver.getLocalPort(), port);
    PeerSocket peer;
    ASSERT_TRUE (peer.send (messageAt ("/again"), port));
    ASSERT_TRUE (waitUntil ([&] { return owner.hasAddress ("/again"); }));
}

TEST_F (TransportUdpReceiverTest, SecondReceiverCannotOpenAPortInUse)
{
    RecordingOwner otherOwner;
    osc::TransportUdpReceiver other (otherOwner, companion);
    // The fixture's receiver holds the port, so the open must fail and leave this receiver as if
    // it had not been opened.
    EXPECT_FALSE (other.open (port));
    EXPECT_FALSE (other.isConnected());
    EXPECT_EQ (other.getLocalPort(), -1);
}

TEST (TransportUdpReceiver, RefusesAPortOutsideTheRange)
{
    RecordingOwner owner;
    osc::TransportUdpReceiver receiver (owner, companion);
    // The values just outside 0 to 65535. Cut to 16 bits, 65536 would become 0, which asks for any
    // free port, and -1 would become 65535, so both could wrongly succeed.
    for (const int port : { -1, 65536 })
    {
        EXPECT_FALSE (receiver.open (port)) << port;
        EXPECT_FALSE (receiver.isConnected());
    }
}

TEST (TransportUdpSender, SendsEachMessageAsOneDatagramToTheCompanion)
{
    PeerSocket peer;
    osc::TransportUdpSender sender;
    EXPECT_FALSE (sender.isConnected());
    // Sending before open has to answer false.
    EXPECT_FALSE (sender.send (messageAt ("/early")));

    ASSERT_TRUE (sender.open (companion, peer.port()));
    EXPECT_TRUE (sender.isConnected());
    auto sent = messageAt ("/status");
    sent.addString ("playing");
    sent.addInt32 (120);
    ASSERT_TRUE (sender.send (sent));
    // A single receive must hold the complete message, as decoding it in one go shows.
    const auto datagram = peer.receive();
    auto decoded = emptyMessage();
    ASSERT_EQ (osc::decodePacket (datagram.data(), datagram.size(), decoded), osc::PacketKind::message);
    EXPECT_TRUE (sameMessage (decoded, sent));

    EXPECT_TRUE (sender.close());
    EXPECT_FALSE (sender.isConnected());
    EXPECT_FALSE (sender.send (sent));
}

TEST (TransportUdpSender, FailsForAMessageThatDoesNotEncodeOrAnAddressItCannotUse)
{
    PeerSocket peer;
    osc::TransportUdpSender sender;
    ASSERT_TRUE (sender.open (companion, peer.port()));
    auto tooLarge = messageAt ("/big");
    // The blob alone fills the cap, so the address, type tags and size field push the packet over
    // it.
    tooLarge.addBlob (juce::MemoryBlock (osc::maxPacketSize));
    EXPECT_FALSE (sender.send (tooLarge));
    // The short timeout is spent in full on every run, because success means that nothing arrives.
    EXPECT_TRUE (peer.receive (200).empty());

    // No host, port 0 and a port above 65535. The sender is still open from above when the first
    // of these fails, so a failed open also has to end the earlier connection.
    for (const auto& [host, port] : std::vector<std::pair<juce::String, int>> { { "", 9002 }, { companion, 0 }, { companion, 70000 } })
    {
        EXPECT_FALSE (sender.open (host, port)) << host << ":" << port;
        EXPECT_FALSE (sender.isConnected());
    }
}

//==============================================================================
// Real peers: liblo's tools.

TEST (OscCodecWithLiblo, PacketThatOscsendSendsDecodesToTheExpectedMessage)
{
    // Bound before the tool starts, so the datagram waits in the socket's buffer and can be read
    // after the tool has exited.
    PeerSocket socket;
    // The type string "ifs" tells oscsend how to read the texts after it: -7 as int32, 2.5 as
    // float32 and the last as one string, space included.
    PeerProcess oscsend ({ "oscsend", companion, std::to_string (socket.port()), "/pad/2/gain", "ifs", "-7", "2.5", "two words" });
    ASSERT_TRUE (oscsend.started()) << "oscsend is missing";
    ASSERT_EQ (oscsend.waitForExit(), 0);

    const auto datagram = socket.receive();
    auto decoded = emptyMessage();
    ASSERT_EQ (osc::decodePacket (datagram.data(), datagram.size(), decoded), osc::PacketKind::message);
    auto expected = messageAt ("/pad/2/gain");
    expected.addInt32 (-7);
    expected.addFloat32 (2.5f);
    expected.addString ("two words");
    EXPECT_TRUE (sameMessage (decoded, expected));
}

TEST (OscCodecWithLiblo, PacketTheCodecEncodesIsPrintedByOscdump)
{
    // With port 0 oscdump picks a free port itself, so the test has to learn the number before it
    // can send.
    PeerProcess oscdump ({ "oscdump", "-L", "0" });
    ASSERT_TRUE (oscdump.started()) << "oscdump is missing";
    const auto port = oscdump.waitForUdpPort();
    ASSERT_GT (port, 0);

    auto sent = messageAt ("/mixer/master");
    sent.addInt32 (42);
    sent.addFloat32 (-0.75f);
    // Empty and four-character strings are the edge cases of padding: they take four and eight
    // bytes, since a terminating zero is needed even when the text fills its group of four.
    sent.addString ("");
    sent.addString ("abcd");
    PeerSocket socket;
    ASSERT_TRUE (socket.send (sent, port));
    // oscdump puts a time stamp before each message.
    const auto line = juce::String (oscdump.readLine());
    // Cuts the line after its first space, which removes the time stamp that changes on every run.
    EXPECT_EQ (line.fromFirstOccurrenceOf (" ", false, false), "/mixer/master ifss 42 -0.750000 \"\" \"abcd\"");
}

TEST (TransportUdpWithLiblo, OscsendToTheReceiverArrivesWithItsArguments)
{
    RecordingOwner owner;
    osc::TransportUdpReceiver receiver (owner, companion);
    // Has to come before the tool starts, because its arguments include the port chosen here.
    ASSERT_TRUE (receiver.open (0));
    PeerProcess oscsend ({ "oscsend", companion, std::to_string (receiver.getLocalPort()), "/scene/launch", "isf", "3", "intro", "0.125" });
    ASSERT_TRUE (oscsend.started()) << "oscsend is missing";
    ASSERT_EQ (oscsend.waitForExit(), 0);

    ASSERT_TRUE (waitUntil ([&] { return owner.count() == 1; }));
    auto expected = messageAt ("/scene/launch");
    expected.addInt32 (3);
    expected.addString ("intro");
    expected.addFloat32 (0.125f);
    EXPECT_TRUE (sameMessage (owner.received()[0], expected));
}

TEST (TransportUdpWithLiblo, SendersMessageIsPrintedByOscdump)
{
    PeerProcess oscdump ({ "oscdump", "-L", "0" });
    ASSERT_TRUE (oscdump.started()) << "oscdump is missing";
    const auto port = oscdump.waitForUdpPort();
    ASSERT_GT (port, 0);

    osc::TransportUdpSender sender;
    // The port comes from oscdump's own report, so the tool is already bound when the message is
    // sent.
    ASSERT_TRUE (sender.open (companion, port));
    auto sent = messageAt ("/tempo");
    sent.addFloat32 (128.0f);
    sent.addString ("locked");
    juce::MemoryBlock blob;
    // The explicit 3 leaves out the literal's terminating zero. oscdump prints the blob as its
    // size followed by each byte in hex, hence "[3b 0x1 0x2 0x3]" below.
    blob.append ("\x01\x02\x03", 3);
    sent.addBlob (blob);
    ASSERT_TRUE (sender.send (sent));
    const auto line = juce::String (oscdump.readLine());
    EXPECT_EQ (line.fromFirstOccurrenceOf (" ", false, false), "/tempo fsb 128.000000 \"locked\" [3b 0x1 0x2 0x3]");
}
} // namespace
