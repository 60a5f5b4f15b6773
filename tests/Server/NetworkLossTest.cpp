// A lost network, as the system's network monitor tells it: the store client goes offline at
// once, asking the store nothing, and online again when the network is back. In a network of
// the test's own, which it can lose (the machine's own it cannot).

#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "tests/Server/OnlineNotifications.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/ManualTimers.hpp"
#include "tests/support/PrivateNetwork.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace PrivateNetwork = OrvelleTest::PrivateNetwork;

// Not a test of its own: NetworkLoss's test runs it in a network of its own.
TEST(NetworkLossProbe, DISABLED_TheClientFollowsTheSystemsNetworkMonitor)
{
    if (!PrivateNetwork::inside())
        GTEST_SKIP() << "runs only inside a network of its own";
    ASSERT_TRUE(PrivateNetwork::setDefaultRoute(true));
    OrvelleStandin::StandinStore store;
    OrvelleStandin::XmlRpcEndpoint endpoint{store};
    ASSERT_TRUE(store.start());
    OnlineNotifications notes;

    // The client as the application makes it, its network from the system's monitor; its
    // questions to the store on a clock that does not move.
    OrvelleTest::ManualTimers timers;
    VDXMLRPCClient::Configuration configuration;
    configuration.endpoint = [&] { return endpoint.url(); };
    configuration.storeWatch.clock = &timers.clock;
    configuration.storeWatch.after = timers.after();
    auto client = VDXMLRPCClient::create(std::move(configuration));
    // The monitor's first report, queued at the start, before the launch goes online.
    bool reported = false;
    Platform::MainQueue::async([&] { reported = true; });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return reported; }));
    ASSERT_TRUE(client->reachable());
    VDNetworkOnlineAllowed = true;
    VDNetworkOnline = true;
    client->setWindowShown(true);
    client->watchStore(store.baseURL());

    ASSERT_TRUE(PrivateNetwork::setDefaultRoute(false));
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !VDNetworkOnline; }));
    EXPECT_FALSE(client->reachable());
    ASSERT_TRUE(PrivateNetwork::setDefaultRoute(true));
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return VDNetworkOnline.load(); }));
    EXPECT_EQ(notes.posted, (std::vector<std::string>{"VDXMLRPCClientOffline", "VDXMLRPCClientOnline"}));
    EXPECT_EQ(client->storeWatch().questionsAsked(), 0u);
    EXPECT_TRUE(store.requestLog().empty());
    client.reset();
    VDNetworkOnline = false;
    VDNetworkOnlineAllowed = false;
}

TEST(NetworkLoss, ALostNetworkTakesTheClientOfflineAtOnceAskingTheStoreNothing)
{
    if (const auto reason = PrivateNetwork::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const std::string probe = "NetworkLossProbe.DISABLED_TheClientFollowsTheSystemsNetworkMonitor";
    std::string output;
    EXPECT_EQ(PrivateNetwork::runInside(probe, &output), 0) << output;
    // It ran, and was not skipped.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

} // namespace
