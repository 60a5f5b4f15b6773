#include "Platform/Web/WebNetworkSession.hpp"
#include "Platform/Web/WebsiteDataCleaner.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tests/support/WebKitEnvironment.hpp"

#include <gtkmm.h>
#include <gtest/gtest.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

// At the first start no view holds the store's session yet: the cookie policy and the data
// removal own the only reference, and letting it go from inside WebKit's answer crashed.
TEST(WebNetworkSession, ASessionNoViewHoldsOutlivesTheAnswersThatUseIt)
{
    OrvelleTest::prepareWebKitEnvironment();
    gtk_init();
    OrvelleTest::TemporaryHome home;
    const auto folder = home.path();
    Platform::WebViewConfiguration configuration;
    configuration.dataDirectory = (folder / "data").string();
    configuration.cacheDirectory = (folder / "cache").string();
    configuration.cookieFile = (folder / "data" / "Cookies").string();

    std::optional<int> before, after;
    Platform::readCookieAcceptPolicy(configuration, [&](int policy) {
        before = policy;
        Platform::setCookieAcceptPolicy(configuration, 2);
        Platform::readCookieAcceptPolicy(configuration, [&](int policy) { after = policy; });
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return after.has_value(); }));
    EXPECT_EQ(after, 2);

    bool done = false;
    Platform::WebsiteDataCleaner::removeAllRecords(configuration, false, nullptr, [&] { done = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    runMainLoopFor(1.0);
}
