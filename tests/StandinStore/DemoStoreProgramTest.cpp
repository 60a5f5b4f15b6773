// The demo's store program as scripts/demo starts it: the demo it offers downloads from the
// port it listens on, a free one or one given with --port.

#include "Platform/System/Task.hpp"
#include "tests/StandinStore/HttpFetch.hpp"
#include "tests/support/LoopbackPort.hpp"
#include "tests/support/MainLoop.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace {

TEST(DemoStoreProgram, TheDemoDownloadsFromThePortTheStoreListensOn)
{
    const std::string program =
        (std::filesystem::path(ORVELLE_BUILD_APP_DIR).parent_path() / "tools/orvelle-mainroad/orvelle-demo-store")
            .string();
    const std::uint16_t port = OrvelleTest::unusedLoopbackPort();
    ASSERT_NE(port, 0);
    Platform::TaskOptions options;
    options.launchPath = program;
    options.arguments = {"--port", std::to_string(port)};
    auto store = Platform::Task::launch(options);
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    const std::string call = "<?xml version=\"1.0\"?><methodCall><methodName>download.details</methodName><params>"
                             "<param><value><string>3001</string></value></param>"
                             "<param><value><string></string></value></param></params></methodCall>";
    // Asked until the offer is there: the store answers before its first line is out.
    std::smatch url;
    std::string body;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end && store->isRunning()) {
        const auto answer = OrvelleTest::httpFetch(base + OrvelleStandin::XmlRpcEndpoint::path().substr(1), "POST",
                                                   {"Content-Type: text/xml"}, call);
        body = answer.body;
        if (answer.status == 200 && std::regex_search(body, url, std::regex("(http://[^<]*MainRoad\\.dmg)")))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(url.empty()) << body << store->result().standardError;
    EXPECT_EQ(url[1].str().rfind(base, 0), 0u) << url[1];
    const auto image = OrvelleTest::httpFetch(url[1].str(), "GET", {"Range: bytes=0-15"});
    EXPECT_EQ(image.code, CURLE_OK);
    EXPECT_TRUE(image.status == 200 || image.status == 206) << image.status;

    store->terminate();
    ASSERT_TRUE(store->waitUntilExit(OrvelleTest::patience));
    // Its first line names the address the offer uses.
    const std::string output = store->result().standardOutput;
    EXPECT_EQ(output.substr(0, output.find('\n')), base);
}

} // namespace
