/*
 * Round trip of one cookie through a web view's WebKit cookie store: it is set, found again in the
 * full list, then looked for by domain among the record names. Each store call answers through a
 * callback, so the main loop has to run until that answer is in before the next step may start.
 */
#include "Platform/Web/WebKitCookieStore.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/WebKitEnvironment.hpp"

#include <gtkmm.h>
#include <gtest/gtest.h>

#include <algorithm>

using OrvelleTest::runMainLoopUntil;

TEST(WebKitCookieStore, CookiesSetAreReadBackWithTheirAttributesAndRecordNames)
{
    OrvelleTest::prepareWebKitEnvironment();
    gtk_init();
    Platform::WebView view;
    auto store = Platform::WebKitCookieStore::forWebView(view);

    // The expiry lies far ahead, so the cookie is still valid when it is read back.
    Platform::Cookie cookie{"BinkC", "token", ".store.example", "/", 4102444800, true, true};
    bool set = false;
    store.setCookie(cookie, [&] { set = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return set; }));

    std::optional<std::vector<Platform::Cookie>> cookies;
    store.getAllCookies([&](std::vector<Platform::Cookie> all) { cookies = std::move(all); });
    ASSERT_TRUE(runMainLoopUntil([&] { return cookies.has_value(); }));
    auto found = std::find_if(cookies->begin(), cookies->end(), [](const auto &c) { return c.name == "BinkC"; });
    ASSERT_NE(found, cookies->end());
    EXPECT_EQ(found->value, "token");
    EXPECT_EQ(found->domain, ".store.example");
    EXPECT_EQ(found->expires, std::optional<std::int64_t>(4102444800));
    EXPECT_TRUE(found->secure);
    EXPECT_TRUE(found->httpOnly);

    std::optional<std::vector<std::string>> names;
    store.fetchCookieRecordNames([&](std::vector<std::string> all) { names = std::move(all); });
    ASSERT_TRUE(runMainLoopUntil([&] { return names.has_value(); }));
    // Record names drop the leading dot: the cookie's ".store.example" is listed as
    // "store.example".
    EXPECT_NE(std::find(names->begin(), names->end(), "store.example"), names->end());
}

