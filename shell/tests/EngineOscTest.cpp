#include "shell/EngineOsc.h"

#include "remote/osc/OscTransport.h"
#include "remote/osc/Server.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::Osc;

/** A fresh server whose clients get no transport (nothing opens a socket), and no
    listener of the engine's; both are gone again after each test. */
class EngineOscTest : public ::testing::Test
{
protected:
    EngineOscTest()
    {
        Osc::deleteInstance();
        osc::Server::deleteInstance();
        osc::Server::getInstance().setTransportFactory (
            [] (const juce::String&, osc::TransportReceiverOwner&, const juce::String&, int, int) { return osc::TransportPair {}; });
    }
    ~EngineOscTest() override
    {
        Osc::deleteInstance();
        osc::Server::deleteInstance();
    }

    static osc::Server& server() { return osc::Server::getInstance(); }
    static bool addCompanion (int port)
    {
        return server().addClient ("127.0.0.1", port, "Pads " + juce::String (port), osc::udpClientServiceType);
    }
};

TEST_F (EngineOscTest, ItIsMadeOnceOnFirstUseAndFollowsTheClientCountWhileItLives)
{
    ASSERT_TRUE (addCompanion (50001));
    EXPECT_EQ (Osc::getInstanceWithoutCreating(), nullptr);
    auto& listener = Osc::getInstance();
    EXPECT_EQ (&Osc::getInstance(), &listener);
    EXPECT_EQ (listener.getClientCount(), 1) << "the server reports the count to a new listener";

    ASSERT_TRUE (addCompanion (50002));
    EXPECT_EQ (listener.getClientCount(), 2);
    ASSERT_TRUE (server().removeClient ("127.0.0.1", 50001));
    EXPECT_EQ (listener.getClientCount(), 1);
    server().stop();
    EXPECT_EQ (listener.getClientCount(), 0);
}

/** Follows the server beside the engine's listener. */
struct CountWatch final : osc::Server::ServerListener
{
    void clientCountChanged (int count) override
    {
        last = count;
        ++reports;
    }
    int last = -1, reports = 0;
};

TEST_F (EngineOscTest, OnceDeletedItIsNoLongerTheServersListenerAndANewOneStartsFromTheServersCount)
{
    CountWatch watch;
    server().addListener (&watch);
    Osc::getInstance();
    Osc::deleteInstance();
    EXPECT_EQ (Osc::getInstanceWithoutCreating(), nullptr);

    // The server goes on telling its other listener; the deleted one is not called (the
    // sanitizer runs would see it).
    ASSERT_TRUE (addCompanion (50003));
    EXPECT_EQ (watch.last, 1);

    EXPECT_EQ (Osc::getInstance().getClientCount(), 1);
    server().removeListener (&watch);
}

TEST_F (EngineOscTest, DeletedAfterTheServerItHasNobodyToLeave)
{
    Osc::getInstance();
    osc::Server::deleteInstance();
    Osc::deleteInstance();
    EXPECT_EQ (osc::Server::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (Osc::getInstanceWithoutCreating(), nullptr);
}
} // namespace
