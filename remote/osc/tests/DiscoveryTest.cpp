/*
 * Runs discovery, and a server's use of it, against a fake DNS-SD library, so no daemon or network
 * is needed. The fixture loads the fake's file itself to reach its control functions and points
 * discovery at the same file, so both share one image and its counters. A test scripts what a name
 * resolves to, waits until the browse is live on discovery's thread, injects a report, and then
 * checks the recorded events or the server's clients and advertisements. The fake is reset before
 * each test, since the tests compare absolute call counts.
 */
#include "framework/program/Program.h"
#include "remote/osc/Discovery.h"
#include "remote/osc/DnsSd.h"
#include "remote/osc/tests/DiscoveryTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace osc::discovery_testing
{
namespace
{
/** The fake library's controls, looked up in the same loaded image that discovery uses. */
struct FakeDnsSd
{
    // Opening a file that is already loaded yields the same image, which is why these controls see
    // discovery's calls. When loading fails the handle and all pointers stay null, and SetUp stops
    // the test before one is called.
    FakeDnsSd()
    {
        handle = dlopen (QUELBRANE_FAKE_DNS_SD_FILE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        reset = entry<void()> ("fakeDnsSdReset");
        setResolution = entry<void (const char*, const char*, int)> ("fakeDnsSdSetResolution");
        report = entry<int (const char*, const char*, int)> ("fakeDnsSdReport");
        failProcessing = entry<void()> ("fakeDnsSdFailProcessing");
        browseCalls = entry<int()> ("fakeDnsSdBrowseCalls");
        liveBrowses = entry<int()> ("fakeDnsSdLiveBrowses");
        liveRegistrations = entry<int()> ("fakeDnsSdLiveRegistrations");
        registerCalls = entry<int()> ("fakeDnsSdRegisterCalls");
        registration = entry<int (int, char*, char*, char*, int, int*, unsigned char*, int, int*)> ("fakeDnsSdRegistration");
    }

    // Gives back this object's own reference only; the image stays loaded while discovery holds
    // another.
    ~FakeDnsSd()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    // dlsym returns an untyped pointer, so the compiler can't check `Function` against the
    // library; each signature given in the constructor must match the fake's by hand.
    template <typename Function>
    Function* entry (const char* name)
    {
        return reinterpret_cast<Function*> (dlsym (handle, name));
    }

    struct Advertisement
    {
        std::string name, type, domain;
        int port = 0;
        juce::MemoryBlock txt;
    };

    // Copies the advertisement at `index` out of the fake through fixed buffers; 256 is the size
    // of each of the three text buffers. A zero answer yields an empty Advertisement with port 0,
    // which then fails the caller's comparisons.
    Advertisement advertisement (int index)
    {
        char name[256] = {}, type[256] = {}, domain[256] = {};
        unsigned char txt[2048] = {};
        int port = 0, txtLength = 0;
        Advertisement a;
        // The TXT data is binary and is taken by its length, not up to a zero byte.
        if (registration (index, name, type, domain, 256, &port, txt, (int) sizeof (txt), &txtLength) != 0)
            a = { name, type, domain, port, juce::MemoryBlock (txt, (size_t) txtLength) };
        return a;
    }

    // The handle and the function pointers below are valid only after a successful load.
    void* handle = nullptr;
    void (*reset)() = nullptr;
    void (*setResolution) (const char*, const char*, int) = nullptr;
    int (*report) (const char*, const char*, int) = nullptr;
    void (*failProcessing)() = nullptr;
    int (*browseCalls)() = nullptr;
    int (*liveBrowses)() = nullptr;
    int (*liveRegistrations)() = nullptr;
    int (*registerCalls)() = nullptr;
    int (*registration) (int, char*, char*, char*, int, int*, unsigned char*, int, int*) = nullptr;
};

/** The program whose name and version the TXT record carries. */
struct NamedProgram : program::Program
{
    // This version gives the TXT record two values: "2.1.0" for `version` and "2.1.0 Beta2" for
    // `fullVersion`.
    NamedProgram() : program::Program ("Quelbrane", "Tarnweld", "QUELBRANE", "", program::Version (2, 1, 0, "Beta2"), {}, {}) {}
    int runWithOptions (trelm::Properties&, trelm::Values&) override { return 0; }
};

// The program browses for the client type and advertises itself under the server type.
constexpr const char* udpClientType = "_TarnweldVortaRemoteClient._udp";
constexpr const char* udpServerType = "_TarnweldVortaRemoteServer._udp";

// Fixture that puts the fake in place of the system's DNS-SD library for one test. A Discovery
// made as a local in a test body is destroyed before TearDown, so the library is not switched
// under a live browse.
class FakeDnsSdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked before any control is called, since a failed load leaves `reset` null. A fatal
        // failure in SetUp also skips the test body.
        ASSERT_NE (fake.handle, nullptr) << dlerror();
        dnssd::setLibraryFile (QUELBRANE_FAKE_DNS_SD_FILE);
        ASSERT_TRUE (dnssd::isAvailable());
        fake.reset();
    }

    void TearDown() override { dnssd::setLibraryFile (nullptr); }

    /** Waits (bounded) until the browse of `type` is running in the fake, then reports. */
    void report (const char* type, const char* name, bool added)
    {
        // The browse starts on discovery's own thread, and a report made before that would have no
        // browse to go to. A failed assertion here leaves only this helper, so the calling test
        // carries on.
        ASSERT_TRUE (waitUntil ([&] { return fake.liveBrowses() > 0; }));
        ASSERT_GT (fake.report (type, name, added ? 1 : 0), 0);
    }

    // Keeps the library loaded for the whole test, including after discovery has been pointed at
    // another file.
    FakeDnsSd fake;
    NamedProgram program;
};

//==============================================================================
TEST_F (FakeDnsSdTest, TxtRecordCarriesTheProgramAndComputerInOrderWithoutTheUserName)
{
    RecordingListener listener;
    Discovery discovery (listener);

    // A vector of pairs rather than a map, so the comparison also fixes the order of the entries.
    const std::vector<std::pair<juce::String, juce::String>> expected = {
        { "name", "Quelbrane" },
        { "version", "2.1.0" },
        { "fullVersion", "2.1.0 Beta2" },
        { "computerName", juce::SystemStats::getComputerName() },
        { "operatingSystemName", juce::SystemStats::getOperatingSystemName() },
    };
    EXPECT_EQ (parseTxtRecord (discovery.getTxtRecord()), expected);

    const auto fullUserName = juce::SystemStats::getFullUserName();
    const auto text = discovery.getTxtRecord().toString();
    EXPECT_FALSE (text.contains ("fullUserName"));
    // A name of one or two letters could turn up by chance inside another value, as "el" does in
    // "Quelbrane".
    if (fullUserName.length() > 2)
    {
        EXPECT_FALSE (text.contains (fullUserName));
    }
}

TEST_F (FakeDnsSdTest, RegisterServiceAdvertisesOnceUnderTheComputersNameWithTheTxtRecord)
{
    RecordingListener listener;
    Discovery discovery (listener);

    // The repeated call must be ignored while the first registration is live. After `unregister`
    // the same call registers again, which brings the count to 2 below.
    discovery.registerService (9002, udpServerType);
    discovery.registerService (9002, udpServerType);
    ASSERT_EQ (fake.registerCalls(), 1);
    EXPECT_EQ (fake.liveRegistrations(), 1);

    const auto ad = fake.advertisement (0);
    EXPECT_EQ (ad.name, juce::SystemStats::getComputerName().toStdString());
    EXPECT_EQ (ad.type, udpServerType);
    EXPECT_EQ (ad.domain, "local");
    EXPECT_EQ (ad.port, 9002);
    EXPECT_EQ (ad.txt, discovery.getTxtRecord());

    discovery.unregister();
    EXPECT_EQ (fake.liveRegistrations(), 0);
    discovery.registerService (9002, udpServerType);
    EXPECT_EQ (fake.registerCalls(), 2);
}

// One row: what the fake resolves "Tablet" to, whether the service came or went, and the host and
// port the listener should be told.
struct ResolveCase
{
    const char* label;
    const char* hostTarget; // null: the resolve answers an error
    int port;
    bool added;
    juce::String expectedHost;
    int expectedPort;
};

// Adds the parameter to the existing fixture, so every row gets the same fresh fake.
class BrowseReportTest : public FakeDnsSdTest, public ::testing::WithParamInterface<ResolveCase>
{
};

TEST_P (BrowseReportTest, ReportsTheResolvedAddressByTheAddFlag)
{
    const auto& c = GetParam();
    // Rows with a null target set no resolution, which is how the fake is made to answer with an
    // error.
    if (c.hostTarget != nullptr)
        fake.setResolution ("Tablet", c.hostTarget, c.port);

    RecordingListener listener;
    Discovery discovery (listener);
    discovery.browse (udpClientType, "local");
    report (udpClientType, "Tablet", c.added);

    ASSERT_TRUE (listener.waitForEvents (1));
    const auto events = listener.getEvents();
    ASSERT_EQ (events.size(), 1u);
    // A lost event has no name or type because `serviceLost` passes only host and port. A found
    // one carries the type with a trailing dot, unlike the type given to `browse`.
    const Event expected { c.added, c.expectedHost, c.expectedPort, c.added ? "Tablet" : "",
                           c.added ? juce::String (udpClientType) + "." : juce::String() };
    EXPECT_EQ (events[0], expected);
}

// The dot ending "localhost." is dropped before the lookup. For "." that leaves no host, so the
// event has an empty host and port 0 instead of 7777. A failed resolve is still reported, also
// with an empty host and port 0. Lost services are resolved as well, since the listener knows them
// only by address.
INSTANTIATE_TEST_SUITE_P (
    Discovery, BrowseReportTest,
    ::testing::Values (ResolveCase { "FoundTrailingDotDropped", "localhost.", 7777, true, "127.0.0.1", 7777 },
                       ResolveCase { "FoundWithoutTrailingDot", "127.0.0.1", 9000, true, "127.0.0.1", 9000 },
                       ResolveCase { "FoundButHostUnknown", ".", 7777, true, "", 0 },
                       ResolveCase { "FoundButResolveFails", nullptr, 0, true, "", 0 },
                       ResolveCase { "Lost", "localhost.", 7777, false, "127.0.0.1", 7777 },
                       ResolveCase { "LostAndUnresolved", nullptr, 0, false, "", 0 }),
    [] (const auto& info) { return std::string (info.param.label); });

// A second `browse` during a running one is ignored, even for another type: one live browse and
// one call.
TEST_F (FakeDnsSdTest, StopBrowsingEndsTheThreadAndReleasesTheBrowse)
{
    RecordingListener listener;
    Discovery discovery (listener);
    discovery.browse (udpClientType, "local");
    discovery.browse ("_other._udp", "local");
    // Without this wait the zero after `stopBrowsing` could merely mean that the browse had not
    // begun.
    ASSERT_TRUE (waitUntil ([&] { return fake.liveBrowses() == 1; }));
    EXPECT_EQ (fake.browseCalls(), 1);

    // Nothing waits after this call, so it must return only when the thread has ended and the
    // browse is released.
    discovery.stopBrowsing();
    EXPECT_FALSE (discovery.isBrowsing());
    EXPECT_EQ (fake.liveBrowses(), 0);
}

TEST_F (FakeDnsSdTest, AProcessingErrorEndsBrowsing)
{
    RecordingListener listener;
    Discovery discovery (listener);
    discovery.browse (udpClientType, "local");
    ASSERT_TRUE (waitUntil ([&] { return fake.liveBrowses() == 1; }));

    // The error is noticed on the browsing thread, hence the bounded wait for it to finish.
    fake.failProcessing();
    EXPECT_TRUE (waitUntil ([&] { return ! discovery.isBrowsing(); }));
}

// The type "peertalk" stands outside DNS-SD. The inner scope destroys the discovery before the
// counts are read, so nothing can still be starting in the background.
TEST_F (FakeDnsSdTest, PeertalkNeitherBrowsesNorRegisters)
{
    RecordingListener listener;
    {
        Discovery discovery (listener);
        discovery.browse ("peertalk", "local");
        discovery.registerService (-1, "peertalk");
        EXPECT_FALSE (discovery.isBrowsing());
    }
    EXPECT_EQ (fake.browseCalls(), 0);
    EXPECT_EQ (fake.registerCalls(), 0);
}

TEST_F (FakeDnsSdTest, WithoutTheLibraryNothingIsFoundOrAdvertised)
{
    // Replaces the file chosen in SetUp. The counts checked at the end still come from the fake,
    // where a stray call would show.
    dnssd::setLibraryFile ("/nonexistent/libdns_sd.so.1");
    EXPECT_FALSE (dnssd::isAvailable());

    RecordingListener listener;
    Discovery discovery (listener);
    EXPECT_EQ (discovery.getTxtRecord().getSize(), 0u);
    discovery.browse (udpClientType, "local");
    // Browsing may be on for a moment until its thread finds no library, so the end state is
    // awaited.
    EXPECT_TRUE (waitUntil ([&] { return ! discovery.isBrowsing(); }));
    discovery.registerService (9002, udpServerType);
    discovery.unregister();

    EXPECT_EQ (fake.browseCalls(), 0);
    EXPECT_EQ (fake.registerCalls(), 0);
    EXPECT_TRUE (listener.getEvents().empty());
}

//==============================================================================
/** A server's discovery of one kind over the fake library. */
class RemoteDiscoveryTest : public FakeDnsSdTest
{
protected:
    // Torn down from the user to the used: the discovery refers to the server, and both may still
    // call the library until they are gone.
    void TearDown() override
    {
        discovery.reset();
        Server::deleteInstance();
        FakeDnsSdTest::TearDown();
    }

    // Construction alone starts the browsing; the tests go straight on to report services.
    void start (const char* clientType, const char* serverType, int port)
    {
        discovery = std::make_unique<Server::RemoteDiscovery> (Server::getInstance(), clientType, serverType, port);
    }

    Server& server() { return Server::getInstance(); }

    std::unique_ptr<Server::RemoteDiscovery> discovery;
};

TEST_F (RemoteDiscoveryTest, TheSameCompanionTwiceMakesOneClientAndOneAdvertisement)
{
    fake.setResolution ("Tablet", "localhost.", 7777);
    start (udpClientType, udpServerType, 9002);
    report (udpClientType, "Tablet", true);
    report (udpClientType, "Tablet", true);

    // Waits for the first report's effects, a client and a registration, before the different
    // companion is introduced.
    ASSERT_TRUE (waitUntil ([&] { return fake.registerCalls() >= 1 && server().getNumClients() >= 1; }));
    // The second report is handled by the time a third, different one has been.
    fake.setResolution ("Marker", "localhost.", 7778);
    report (udpClientType, "Marker", true);
    // Exactly two: the repeated "Tablet" added nothing, while "Marker" on the same host counts as
    // another client because its port differs.
    ASSERT_TRUE (waitUntil ([&] { return server().getNumClients() == 2; }));

    EXPECT_TRUE (server().hasClient ("127.0.0.1", 7777));
    EXPECT_EQ (fake.registerCalls(), 1);
    EXPECT_EQ (fake.liveRegistrations(), 1);
    const auto ad = fake.advertisement (0);
    EXPECT_EQ (ad.type, udpServerType);
    EXPECT_EQ (ad.port, 9002);
}

// Losing one companion ends the advertisement even though "Phone" stays connected; the next
// companion found starts a new one.
TEST_F (RemoteDiscoveryTest, ALostCompanionWithdrawsTheAdvertisementWhileOthersRemain)
{
    fake.setResolution ("Tablet", "localhost.", 7777);
    fake.setResolution ("Phone", "127.0.0.1", 7778);
    start (udpClientType, udpServerType, 9002);
    report (udpClientType, "Tablet", true);
    report (udpClientType, "Phone", true);
    ASSERT_TRUE (waitUntil ([&] { return server().getNumClients() == 2; }));
    ASSERT_EQ (fake.liveRegistrations(), 1);

    report (udpClientType, "Tablet", false);
    ASSERT_TRUE (waitUntil ([&] { return server().getNumClients() == 1; }));
    EXPECT_FALSE (server().hasClient ("127.0.0.1", 7777));
    EXPECT_TRUE (server().hasClient ("127.0.0.1", 7778));
    // The test needs the withdrawal to be done by the time the lost client is gone from the
    // server.
    EXPECT_EQ (fake.liveRegistrations(), 0);

    // The next companion found advertises again.
    fake.setResolution ("Laptop", "127.0.0.1", 7779);
    report (udpClientType, "Laptop", true);
    ASSERT_TRUE (waitUntil ([&] { return fake.liveRegistrations() == 1; }));
    // One registration for the first pair of companions and one after the withdrawal.
    EXPECT_EQ (fake.registerCalls(), 2);
}

TEST_F (RemoteDiscoveryTest, PeertalkKindNeverBrowsesOrAdvertises)
{
    start ("peertalk", "peertalk", -1);
    // Called directly because this kind has no browse to report through. Even a companion found
    // this way must not cause an advertisement.
    discovery->serviceFound ("127.0.0.1", 7777, "Tablet", "peertalk");
    EXPECT_EQ (fake.browseCalls(), 0);
    EXPECT_EQ (fake.registerCalls(), 0);
}

TEST_F (RemoteDiscoveryTest, DestroyingItWithdrawsEverything)
{
    fake.setResolution ("Tablet", "localhost.", 7777);
    start (udpClientType, udpServerType, 9002);
    report (udpClientType, "Tablet", true);
    ASSERT_TRUE (waitUntil ([&] { return fake.liveRegistrations() == 1; }));

    // The counts are read without waiting, so the destructor itself must end the browse and
    // withdraw the registration.
    discovery.reset();
    EXPECT_EQ (fake.liveRegistrations(), 0);
    EXPECT_EQ (fake.liveBrowses(), 0);
}
} // namespace
} // namespace osc::discovery_testing
