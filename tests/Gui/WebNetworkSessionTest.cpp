// A network session made only for a cookie-policy question, which no view holds: WebKit
// still finishes its call on the session's cookie manager after our answer came, so the
// session must outlive that call.

#include "Platform/Web/WebNetworkSession.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tests/support/WebKitEnvironment.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

TEST(WebNetworkSession, APolicyQuestionOnASessionNoViewHoldsEndsCleanly)
{
    OrvelleTest::prepareWebKitEnvironment();
    gtk_init();
    for (int run = 0; run < 5; ++run) {
        Platform::WebViewConfiguration configuration;
        const auto folder = OrvelleTest::makeTemporaryFolder("session");
        configuration.dataDirectory = (folder / "data").string();
        configuration.cacheDirectory = (folder / "cache").string();
        configuration.cookieFile = (folder / "data/cookies.sqlite").string();
        std::optional<int> before, after;
        Platform::readCookieAcceptPolicy(configuration, [&, configuration](int policy) {
            before = policy;
            Platform::setCookieAcceptPolicy(configuration, 1);
            Platform::readCookieAcceptPolicy(configuration, [&](int policy) { after = policy; });
        });
        ASSERT_TRUE(runMainLoopUntil([&] { return after.has_value(); }, 60));
        EXPECT_EQ(before, 2);
        EXPECT_EQ(after, 1);
        runMainLoopFor(0.2);
    }
}
