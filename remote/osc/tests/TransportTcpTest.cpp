/*
 * Drives osc::TransportTcp and osc::makeTransport against loopback sockets, with the test playing
 * the companion that connects. The fixture opens the transport on a free port, and a raw client
 * socket then sends hand-built frames or reads what the transport writes back. Incoming data goes
 * from frame bytes through the transport to a RecordingOwner, which the tests poll because it
 * arrives asynchronously. A lost connection goes in two steps: it first stops counting as
 * connected, then leaves the list once the message loop runs. Several tests therefore choose
 * deliberately between waitUntil, which leaves that loop alone, and pumpUntil, which runs it.
 */
#include "remote/osc/OscCodec.h"
#include "remote/osc/TransportTcp.h"
#include "remote/osc/TransportUdp.h"
#include "remote/osc/tests/OscTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer owns malloc there; GCC does not install this header of its runtime.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
using namespace osc_testing;
using quelbrane_testing::pumpUntil;
using quelbrane_testing::waitUntil;


/** Heap bytes the process holds now, from whichever allocator runs it. */
size_t heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // glibc counts large blocks that it maps directly in hblkhd and not in uordblks. Without the
    // sum, a reservation of gigabytes would not show.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Puts the lowest byte of each value first: a length of 20 becomes 14 00 00 00 in hex. The length
// is whatever the caller claims and is not tied to a payload, which lets a test announce bytes it
// does not send.
Bytes frameHeader (uint32_t magic, uint32_t length)
{
    Bytes header;
    for (const auto value : { magic, length })
        for (int shift = 0; shift < 32; shift += 8)
            header.push_back ((uint8_t) (value >> shift));
    return header;
}

// An empty payload gives a frame of the header alone, with length 0.
Bytes frameOf (const Bytes& payload)
{
    auto frame = frameHeader (osc::tcpFrameMagic, (uint32_t) payload.size());
    frame.insert (frame.end(), payload.begin(), payload.end());
    return frame;
}

/** A companion's end of a TCP connection, from 127.0.0.1 or another loopback address. */
class CompanionSocket
{
public:
    // Binds the local end to `from` before connecting, since that is the address the transport
    // sees as its peer. The local port stays 0, so the system picks one. Failure is not asserted
    // here but left in `connected`, because one test expects the connection to fail.
    explicit CompanionSocket (int port, const char* from = companion)
    {
        handle = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        ::inet_pton (AF_INET, from, &local.sin_addr);
        sockaddr_in remote {};
        remote.sin_family = AF_INET;
        remote.sin_port = htons ((uint16_t) port);
        ::inet_pton (AF_INET, companion, &remote.sin_addr);
        // The connect is attempted only after a successful bind; otherwise the system would choose
        // the source address itself.
        connected = ::bind (handle, (sockaddr*) &local, sizeof (local)) == 0
                    && ::connect (handle, (sockaddr*) &remote, sizeof (remote)) == 0;
    }

    ~CompanionSocket() { closeNow(); }

    void closeNow()
    {
        if (handle >= 0)
            ::close (handle);
        // Makes a second call, such as the destructor's after an explicit close, do nothing.
        // Closing the old number again could hit a descriptor that has been reused since.
        handle = -1;
    }

    bool send (const Bytes& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would
        // end the whole test process. A partial write counts as failure too.
        return ::send (handle, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size();
    }

    /** Exactly `size` bytes; empty when they did not come within the time. */
    Bytes receive (size_t size, int timeoutMs = 10000)
    {
        Bytes bytes (size);
        size_t got = 0;
        // TCP may deliver the bytes in pieces, so this reads on until all are there. The timeout
        // applies to each wait for more data, not to the total.
        while (got < size)
        {
            pollfd descriptor { handle, POLLIN, 0 };
            if (::poll (&descriptor, 1, timeoutMs) <= 0)
                return {};
            const auto result = ::recv (handle, bytes.data() + got, size - got, 0);
            if (result <= 0)
                return {};
            got += (size_t) result;
        }
        return bytes;
    }

    /** One frame's payload, after checking its header. */
    Bytes receiveFrame()
    {
        const auto header = receive (osc::tcpFrameHeaderSize);
        if (header.size() != osc::tcpFrameHeaderSize)
            return {};
        // A wrong magic is recorded as a test failure, but the reading goes on with the length
        // from bytes 4 to 7. A frame of length 0 gives the same empty result as a timeout.
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (header.data()), osc::tcpFrameMagic);
        return receive (juce::ByteOrder::littleEndianInt (header.data() + 4));
    }

    /** True once the program closed its end (an orderly end of stream or a reset). */
    bool waitForClosedByPeer (int timeoutMs = 10000)
    {
        pollfd descriptor { handle, POLLIN, 0 };
        if (::poll (&descriptor, 1, timeoutMs) <= 0)
            return false;
        char byte;
        // recv gives 0 for an orderly end and -1 for a reset. If the transport had sent data
        // instead, this would read one byte of it and answer false.
        return ::recv (handle, &byte, 1, 0) <= 0;
    }

    // Tells how the constructor's connect went; it stays true after closeNow() or after the peer
    // has closed.
    bool connected = false;

private:
    int handle = -1;
};

class TransportTcpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 asks the system for a free port, so parallel runs do not collide. The real number
        // has to be read back before a companion can connect.
        ASSERT_TRUE (receiver().open (0));
        port = receiver().getLocalPort();
        ASSERT_GT (port, 0);
    }

    // Both accessors return the same object through different interfaces. The distinction matters:
    // open takes a port on the receiving face but a host and a port on the sending face, and
    // isConnected differs as well.
    osc::TransportSender& sender() { return *transport; }
    osc::TransportReceiver& receiver() { return *transport; }

    // The system can complete a connect before the transport has accepted it, so this also waits
    // until the list has grown by one. The count is taken before connecting; with one connection
    // listed it waits for two. The checks are EXPECTs because ASSERT cannot be used in a function
    // that returns a value.
    std::unique_ptr<CompanionSocket> connectCompanion()
    {
        const auto before = transport->getNumConnections();
        auto socket = std::make_unique<CompanionSocket> (port);
        EXPECT_TRUE (socket->connected);
        EXPECT_TRUE (waitUntil ([&] { return transport->getNumConnections() == before + 1; }));
        return socket;
    }

    // Declared before the transport, so it is destroyed after it and outlives any delivery still
    // under way.
    RecordingOwner owner;
    // Held by pointer so that a test can delete the transport before the fixture ends.
    std::unique_ptr<osc::TransportTcp> transport = std::make_unique<osc::TransportTcp> (owner, companion);
    int port = -1;
};

TEST_F (TransportTcpTest, FrameLaidOutByHandArrivesAtTheOwner)
{
    auto companionSocket = connectCompanion();
    // Written out byte by byte so that the layout is checked independently of frameOf. The payload
    // is 8 + 4 + 4 + 4 = 20 bytes. OSC text ends in at least one zero and is padded to a multiple
    // of four, so the four characters of "/abc" take eight bytes.
    const Bytes frame {
        0x2C, 0x9E, 0xB4, 0xF2, // magic, little-endian
        20, 0, 0, 0, // payload length, little-endian
        '/', 'a', 'b', 'c', 0, 0, 0, 0, // address
        ',', 'i', 's', 0, // type tags
        0, 0, 0, 42, // int32, big-endian
        'h', 'i', 0, 0, // string
    };
    ASSERT_TRUE (companionSocket->send (frame));
    ASSERT_TRUE (waitUntil ([&] { return owner.count() == 1; }));
    const auto received = owner.received()[0];
    EXPECT_EQ (received.getAddressPattern().toString(), "/abc");
    ASSERT_EQ (received.size(), 2);
    EXPECT_EQ (received[0].getInt32(), 42);
    EXPECT_EQ (received[1].getString(), "hi");
}

TEST_F (TransportTcpTest, CompanionThatConnectsTwiceReceivesEachMessageOnBoth)
{
    EXPECT_FALSE (receiver().isConnected());
    EXPECT_FALSE (sender().send (messageAt ("/nobody")));

    auto first = connectCompanion();
    auto second = connectCompanion();
    // The receiving face is connected when a companion is there. The sending face already is while
    // the transport listens, as a later test shows with no companion left.
    EXPECT_TRUE (receiver().isConnected());
    EXPECT_TRUE (sender().isConnected());

    auto sent = messageAt ("/state/play");
    sent.addInt32 (1);
    ASSERT_TRUE (sender().send (sent));
    // Each socket must get a complete frame of its own, whose payload equals the codec's output
    // byte for byte.
    juce::MemoryBlock encoded;
    ASSERT_TRUE (osc::encodeMessage (sent, encoded));
    for (auto* socket : { first.get(), second.get() })
        EXPECT_EQ (socket->receiveFrame(), toBytes (encoded));
}

TEST_F (TransportTcpTest, AfterTheOnlyConnectionDropsTheTransportIsNotConnectedAndSendsFail)
{
    auto companionSocket = connectCompanion();
    ASSERT_TRUE (receiver().isConnected());
    companionSocket->closeNow();

    // This wait does not run the message loop, so the state has to change before the connection
    // leaves the list.
    ASSERT_TRUE (waitUntil ([&] { return ! receiver().isConnected(); }));
    EXPECT_FALSE (sender().send (messageAt ("/lost")));
    // The lost connection is taken out of the list on the message thread.
    ASSERT_TRUE (pumpUntil ([&] { return transport->getNumConnections() == 0; }));
    // Sending fails both while the dead connection is still listed and after the list is empty.
    EXPECT_FALSE (sender().send (messageAt ("/lost")));
    // Still listening: the companion can come back.
    EXPECT_TRUE (sender().isConnected());
    auto again = connectCompanion();
    EXPECT_TRUE (receiver().isConnected());
}

TEST_F (TransportTcpTest, ConnectionFromAnotherAddressIsClosedAtOnceAndCounted)
{
    CompanionSocket strangerSocket (port, stranger);
    // The connect itself succeeds, because the system finishes the handshake before the transport
    // can look at the address. The refusal shows as a close afterwards.
    ASSERT_TRUE (strangerSocket.connected);
    EXPECT_TRUE (strangerSocket.waitForClosedByPeer());
    // Read without waiting, so the transport has to count the refusal before the companion can see
    // the close.
    EXPECT_EQ (receiver().getRefusedCount(), 1);
    EXPECT_EQ (transport->getNumConnections(), 0);
    EXPECT_FALSE (receiver().isConnected());
}

// One header that must be refused. `name` becomes the suffix of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct BadHeaderCase
{
    const char* name;
    uint32_t magic;
    uint32_t length;
};

class TransportTcpBadHeader : public TransportTcpTest, public ::testing::WithParamInterface<BadHeaderCase>
{
};

TEST_P (TransportTcpBadHeader, DropsTheConnectionBeforeAllocatingAnything)
{
    auto companionSocket = connectCompanion();
    // Measured after connecting, so that the connection's own memory is already included. The 64
    // MiB allowed below leaves room for unrelated allocations, while reserving 2 GiB would exceed
    // it.
    const auto heapBefore = heapBytesInUse();
    auto bytes = frameHeader (GetParam().magic, GetParam().length);
    // Only 16 bytes follow, fewer than any length in the cases below announces. The payload never
    // completes, so the drop has to come from the header alone.
    bytes.insert (bytes.end(), 16, 0x55);
    ASSERT_TRUE (companionSocket->send (bytes));

    EXPECT_TRUE (companionSocket->waitForClosedByPeer());
    EXPECT_TRUE (waitUntil ([&] { return ! receiver().isConnected(); }));
    // The dropped connection is still in the list here, holding whatever it reserved.
    EXPECT_LT (heapBytesInUse(), heapBefore + (size_t { 64 } << 20));
    EXPECT_EQ (owner.count(), 0u);
    ASSERT_TRUE (pumpUntil ([&] { return transport->getNumConnections() == 0; }));
}

// The first two lengths would be negative as signed 32-bit numbers (0xFFFFFFFF is -1), so a signed
// comparison with the cap would let them through. The last two carry an acceptable length of 20,
// which leaves the magic as the reason: they go out as 9E B4 F2 2C and F2 B4 9E 2C, where the
// right order is 2C 9E B4 F2.
INSTANTIATE_TEST_SUITE_P (
    Frames, TransportTcpBadHeader,
    ::testing::Values (BadHeaderCase { "TwoGiB", osc::tcpFrameMagic, 0x80000000u },
                       BadHeaderCase { "FourGiB", osc::tcpFrameMagic, 0xFFFFFFFFu },
                       BadHeaderCase { "OneByteOverTheCap", osc::tcpFrameMagic, (uint32_t) osc::maxPacketSize + 1 },
                       BadHeaderCase { "BadMagic", 0x2CF2B49Eu, 20 },
                       BadHeaderCase { "BigEndianMagic", 0x2C9EB4F2u, 20 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TransportTcpTest, BundlesAndPayloadsThatDoNotDecodeAreDroppedAndTheConnectionStays)
{
    auto companionSocket = connectCompanion();
    // A valid message by itself, so it would reach the owner if the bundle around it were
    // unpacked. The other payloads have an unknown type tag, a blob of 4096 bytes with no data,
    // and nothing at all.
    const auto inner = PacketBuilder {}.text ("/inner").text (",i").int32 (1).bytes;
    const std::vector<Bytes> dropped {
        PacketBuilder {}.text ("#bundle").int32 (0).int32 (1).int32 ((uint32_t) inner.size()).raw (inner).bytes,
        PacketBuilder {}.text ("/a").text (",q").bytes,
        PacketBuilder {}.text ("/a").text (",b").int32 (4096).bytes,
        {},
    };
    for (const auto& payload : dropped)
        ASSERT_TRUE (companionSocket->send (frameOf (payload)));
    // TCP keeps the order, so once the marker arrives the earlier frames have been handled. A
    // count of one then proves that none of them was delivered.
    ASSERT_TRUE (companionSocket->send (frameOf (PacketBuilder {}.text ("/marker").bytes)));

    ASSERT_TRUE (waitUntil ([&] { return owner.hasAddress ("/marker"); }));
    EXPECT_EQ (owner.count(), 1u);
    EXPECT_TRUE (receiver().isConnected());
}

TEST_F (TransportTcpTest, ReceivesAPayloadOfExactlyTheSizeCap)
{
    auto companionSocket = connectCompanion();
    // Measures the same message with an empty blob, then fills the rest up to the cap. One byte
    // more in the header's length is the refused case above.
    const auto headerSize = PacketBuilder {}.text ("/big").text (",b").int32 (0).bytes.size();
    const auto blobSize = osc::maxPacketSize - headerSize;
    const auto payload = PacketBuilder {}.text ("/big").text (",b").int32 ((uint32_t) blobSize).raw (Bytes (blobSize, 3)).bytes;
    ASSERT_TRUE (companionSocket->send (frameOf (payload)));
    ASSERT_TRUE (waitUntil ([&] { return owner.count() == 1; }));
    EXPECT_EQ (owner.received()[0][0].getBlob().getSize(), blobSize);
}

TEST_F (TransportTcpTest, CloseStopsListeningAndClosesEveryConnection)
{
    auto companionSocket = connectCompanion();
    EXPECT_TRUE (receiver().close());
    EXPECT_TRUE (companionSocket->waitForClosedByPeer());
    EXPECT_FALSE (receiver().isConnected());
    EXPECT_FALSE (sender().isConnected());
    EXPECT_EQ (transport->getNumConnections(), 0);
    EXPECT_EQ (receiver().getLocalPort(), -1);
    // `port` still holds the number from before the close, as getLocalPort() no longer gives it.
    // The temporary socket closes itself at the end of the statement.
    EXPECT_FALSE (CompanionSocket (port).connected);

    // The sending side's open and close change nothing: the companion connects to us.
    EXPECT_TRUE (sender().open ("127.0.0.1", 1));
    EXPECT_TRUE (sender().close());
    EXPECT_FALSE (sender().isConnected());
}

TEST_F (TransportTcpTest, SecondTransportCannotListenOnTheSamePort)
{
    RecordingOwner otherOwner;
    osc::TransportTcp other (otherOwner, companion);
    osc::TransportReceiver& otherReceiver = other;
    EXPECT_FALSE (otherReceiver.open (port));
    EXPECT_FALSE (otherReceiver.isConnected());
    EXPECT_FALSE (static_cast<osc::TransportSender&> (other).isConnected());
}

TEST_F (TransportTcpTest, DeletingTheTransportOnAnotherThreadWhileALostConnectionsCleanUpIsPostedIsSafe)
{
    auto lost = connectCompanion();
    lost->closeNow();
    // Waiting without running the message loop: the lost connection's clean-up stays posted.
    ASSERT_TRUE (waitUntil ([&] { return ! receiver().isConnected(); }));
    // The lost connection still counts, because its removal is only posted. The helper therefore
    // waits for 1 + 1 = 2.
    auto live = connectCompanion();
    ASSERT_EQ (transport->getNumConnections(), 2);

    // A client can be removed, and its transport deleted, on a thread of the server.
    std::thread ([&] { transport.reset(); }).join();
    EXPECT_TRUE (live->waitForClosedByPeer());
    // The posted clean-up runs now and finds that its transport has gone.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
}

// At most one of `tcp` and `udp` is set. With neither, the factory has to answer null pointers and
// port -1.
struct FactoryCase
{
    const char* name;
    const char* serviceType;
    int expectedPort;
    bool tcp, udp;
};

class MakeTransport : public ::testing::TestWithParam<FactoryCase>
{
};

TEST_P (MakeTransport, PicksTheTransportForTheServiceType)
{
    RecordingOwner owner;
    const auto& testCase = GetParam();
    // The two ports differ so that the result shows which was taken: the UDP case expects the
    // first, 9002, and the TCP case the second, 9004.
    const auto pair = osc::makeTransport (testCase.serviceType, owner, companion, 9002, 9004);
    EXPECT_EQ (pair.localPort, testCase.expectedPort);
    if (testCase.tcp)
    {
        auto* tcpSender = dynamic_cast<osc::TransportTcp*> (pair.sender.get());
        ASSERT_NE (tcpSender, nullptr);
        // Both pointers are cast to the concrete type first, since the two interface pointers have
        // unrelated types and cannot be compared directly.
        EXPECT_EQ (tcpSender, dynamic_cast<osc::TransportTcp*> (pair.receiver.get()));
        // One object with both faces: deleted once, when the last pointer goes.
        EXPECT_EQ (pair.sender.use_count(), 2);
    }
    else if (testCase.udp)
    {
        EXPECT_NE (dynamic_cast<osc::TransportUdpSender*> (pair.sender.get()), nullptr);
        EXPECT_NE (dynamic_cast<osc::TransportUdpReceiver*> (pair.receiver.get()), nullptr);
    }
    else
    {
        EXPECT_EQ (pair.sender, nullptr);
        EXPECT_EQ (pair.receiver, nullptr);
    }
}

// The last three cases check that a service type outside the two known ones gives no transport,
// with no falling back to UDP or TCP.
INSTANTIATE_TEST_SUITE_P (
    ServiceTypes, MakeTransport,
    ::testing::Values (FactoryCase { "Tcp", osc::tcpClientServiceType, 9004, true, false },
                       FactoryCase { "Udp", osc::udpClientServiceType, 9002, false, true },
                       FactoryCase { "Peertalk", "peertalk", -1, false, false },
                       FactoryCase { "OtherService", "_osc._udp.", -1, false, false },
                       FactoryCase { "TcpWithoutTrailingDot", "_TarnweldVortaRemoteClient._tcp", -1, false, false }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
