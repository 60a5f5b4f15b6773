#pragma once
// A stand-in store with its XML-RPC endpoint and a client pointed at it: manual
// reachability, retry pauses cut to milliseconds, the store's questions on a test clock,
// alerts recorded.

#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/ManualTimers.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class XmlRpcTestFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.start());
        startClient();
    }

    // A client of its own, whose calls each take at most `callSeconds`.
    void startClient(double callSeconds = VDXMLRPCClient::Configuration().timeout)
    {
        client.reset();
        auto manual =
            std::make_unique<Platform::ManualReachability>(Platform::Reachability::Status::Reachable);
        reachability = manual.get();
        VDXMLRPCClient::Configuration configuration;
        configuration.endpoint = [this] { return endpoint.url(); };
        configuration.userAgent = [this] { return userAgent; };
        configuration.timeout = callSeconds;
        configuration.retryPolicy = Platform::RetryPolicy::standard().scaled(0.001);
        configuration.reachability = std::move(manual);
        configuration.alerts = [this](const VDAlertRequest &request) { alerts.push_back(request); };
        configuration.storeWatch.clock = &storeTimers.clock;
        configuration.storeWatch.after = storeTimers.after();
        client = VDXMLRPCClient::create(std::move(configuration));
        OrvelleTest::runMainLoopFor(0.02); // the monitor's first report
        VDNetworkOnlineAllowed = false;
        VDNetworkOnline = true;
    }

    void TearDown() override
    {
        client.reset();
        store.stop();
        VDNetworkOnline = false;
        VDNetworkOnlineAllowed = false;
    }

    static Platform::Dictionary request(std::string_view method, Platform::Array params = {},
                                        bool singleton = false)
    {
        Platform::Dictionary dictionary{{std::string(VDXMLRPCMethodKey), std::string(method)},
                                        {std::string(VDXMLRPCParamsKey), std::move(params)}};
        if (singleton)
            dictionary[std::string(VDXMLRPCSingletonKey)] = true;
        return dictionary;
    }

    // Waits until the store has answered `count` calls and the client has settled them.
    bool waitForCalls(std::size_t count)
    {
        return OrvelleTest::runMainLoopUntil([&] { return endpoint.calls().size() >= count; });
    }

    OrvelleStandin::StandinStore store;
    OrvelleStandin::XmlRpcEndpoint endpoint{store};
    Platform::ManualReachability *reachability = nullptr;
    // The client's questions to the store whether it is there run on this clock.
    OrvelleTest::ManualTimers storeTimers;
    std::shared_ptr<VDXMLRPCClient> client;
    std::vector<VDAlertRequest> alerts;
    std::string userAgent = "TestAgent/1";
};
