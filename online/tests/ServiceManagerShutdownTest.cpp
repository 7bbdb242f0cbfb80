#include "online/ServiceManager.h"

#include "online/net/HttpRequests.h"
#include "online/tests/ServiceCoreTestSupport.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using namespace coretest;
using quelbrane_testing::LocalHttpServer;
using quelbrane_testing::waitUntil;

/** An upload that blocks and does not look at its stop flag while it does, started on
    the process-wide manager's pool. The test owns no reference to the service, so the
    service goes with the job that still runs it. */
class StuckUpload : public ::testing::Test
{
protected:
    StuckUpload() { shutdownServices(); }

    ~StuckUpload() override
    {
        // Whatever happens, the stuck run must end before the fixture's members go.
        gate.signal();
        server.release();
        waitUntil ([&] { return destroyed.load(); });
        shutdownServices();
    }

    void launch (std::function<void()> blockingCall)
    {
        ServiceManager::createInstance (enabling ({ "SOUNDCLOUD" }));
        auto service = ServiceManager::getInstance().getService ("SoundCloud", true);
        auto* fake = dynamic_cast<FakeService*> (service.get());
        fake->destroyed = &destroyed;
        fake->onRun = [this, blockingCall] (ServiceTask*) {
            entered = true;
            blockingCall();
            returned = true;
        };
        service->launchUploadTask();
        ASSERT_TRUE (waitUntil ([&] { return entered.load(); }));
    }

    FakePluginFactories factories;
    LocalHttpServer server;
    juce::WaitableEvent gate { true };
    std::atomic<bool> entered { false }, returned { false }, destroyed { false };
};

TEST_F (StuckUpload, DeletingTheManagerWhileTheServerHoldsTheRequestReturns)
{
    server.answerWith (LocalHttpServer::Answer::holdUntilReleased);
    launch ([this] { readText (RequestURL (server.getAddress() + "/upload"), false); });
    ASSERT_EQ (1u, server.waitForRequests (1).size());

    shutdownServices(); // on the message thread, with the connection still held
    EXPECT_EQ (nullptr, ServiceManager::getInstanceWithoutCreating());

    server.release();
    EXPECT_TRUE (waitUntil ([&] { return destroyed.load(); }));
}

TEST_F (StuckUpload, AJobThatDoesNotStopIsLeftToFinishOnItsOwn)
{
    launch ([this] { gate.wait (60000); });

    shutdownServices();
    EXPECT_FALSE (returned.load()); // the destructor did not wait for it
    EXPECT_FALSE (destroyed.load());

    gate.signal();
    EXPECT_TRUE (waitUntil ([&] { return destroyed.load(); }));
    EXPECT_TRUE (returned.load());
}
} // namespace
} // namespace remote_media
