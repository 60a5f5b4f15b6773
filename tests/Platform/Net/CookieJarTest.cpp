/*
 * Checks how a cookie jar stores cookies, shares them between HTTP clients and turns down
 * malformed ones. Cookies enter a jar either through a response of the local test server or
 * through setCookie, and are then checked from two sides: what the server reports it was sent, and
 * what the jar lists. Each test makes its own jar, because clients given no jar share one for the
 * whole process and would carry cookies from test to test.
 */
#include "Platform/Net/CookieJar.hpp"

#include "Platform/Net/HttpClient.hpp"
#include "tests/Platform/Net/TestHttpServer.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace Platform;

namespace {

// performSync throws on the main thread, so the request runs on a short-lived worker; the join
// makes the body ready to read here. The error is dropped, so a failed request shows up only as an
// unexpected body.
std::string fetchBody(HttpClient &client, const std::string &url)
{
    std::string body;
    std::thread worker([&] { body = client.performSync(HttpRequest(HttpMethod::Get, url)).response.body; });
    worker.join();
    return body;
}

// Gives the first match, or null when there is none. The pointer leads into the caller's vector,
// so that vector must outlive it and stay unchanged.
const Cookie *named(const std::vector<Cookie> &cookies, const std::string &name)
{
    auto it = std::find_if(cookies.begin(), cookies.end(), [&](const Cookie &c) { return c.name == name; });
    return it == cookies.end() ? nullptr : &*it;
}

} // namespace

TEST(CookieJar, CookiesAreSharedBetweenClientsOfOneJar)
{
    auto &server = OrvelleTest::TestHttpServer::shared();
    auto jar = std::make_shared<CookieJar>();
    HttpClient first({"Test", jar}), second({"Test", jar});

    fetchBody(first, server.url("/set-cookie?name=session&value=abc"));
    // The second client never received the Set-Cookie response, so it can send this cookie only by
    // way of the shared jar.
    EXPECT_EQ(fetchBody(second, server.url("/cookies")), "session=abc");

    const auto cookies = jar->cookies();
    const Cookie *session = named(cookies, "session");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->value, "abc");
    EXPECT_EQ(session->domain, "127.0.0.1");
    EXPECT_EQ(session->path, "/");
    // The server gave no expiry, and the jar lists that as an empty optional, not as a time of
    // zero.
    EXPECT_FALSE(session->expires);

    // A client of another jar sees none of them; default clients share the process's jar.
    HttpClient other({"Test", std::make_shared<CookieJar>()});
    EXPECT_EQ(fetchBody(other, server.url("/cookies")), "");
    EXPECT_EQ(HttpClient().cookieJar(), CookieJar::shared());
}

TEST(CookieJar, SetCookieIsSentAndListedWithItsAttributes)
{
    auto &server = OrvelleTest::TestHttpServer::shared();
    auto jar = std::make_shared<CookieJar>();
    HttpClient client({"Test", jar});

    Cookie pref{"pref", "1", "127.0.0.1", "/", 4102444800, false, true};
    // setCookie returns something that tests true when it refuses a cookie, so false here means it
    // was stored.
    ASSERT_FALSE(jar->setCookie(pref));
    Cookie secure{"token", "s", "127.0.0.1", "/", std::nullopt, true, false};
    ASSERT_FALSE(jar->setCookie(secure));
    Cookie elsewhere{"other", "x", ".example.org", "/", std::nullopt, false, false};
    ASSERT_FALSE(jar->setCookie(elsewhere));

    // Other domains' cookies stay home. (libcurl counts loopback as a secure origin, so the
    // secure cookie goes too.)
    const std::string sent = fetchBody(client, server.url("/cookies"));
    EXPECT_NE(sent.find("pref=1"), std::string::npos);
    EXPECT_EQ(sent.find("other"), std::string::npos);

    const auto cookies = jar->cookies();
    // The listing is not narrowed to one host: it holds the .example.org cookie that was not sent
    // above.
    ASSERT_EQ(cookies.size(), 3u);
    const Cookie *listed = named(cookies, "pref");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->httpOnly);
    EXPECT_EQ(listed->expires, 4102444800);
    EXPECT_TRUE(named(cookies, "token")->secure);
    EXPECT_EQ(named(cookies, "other")->domain, ".example.org");

    jar->removeAll();
    EXPECT_TRUE(jar->cookies().empty());
}

TEST(CookieJar, RefusesCookiesThatWouldCorruptTheJar)
{
    CookieJar jar;
    // Each row breaks one rule: empty name, empty domain, tab in the value, newline in the name,
    // equals sign in the name, path without a leading slash. In libcurl's cookie lines a tab
    // separates fields and a newline ends the record. A name of a=b with value v would be sent as
    // a=b=v and read back as name a, value b=v.
    const Cookie bad[] = {
        {"", "v", "127.0.0.1", "/", std::nullopt, false, false},
        {"n", "v", "", "/", std::nullopt, false, false},
        {"n", "v\tFALSE", "127.0.0.1", "/", std::nullopt, false, false},
        {"n\nx", "v", "127.0.0.1", "/", std::nullopt, false, false},
        {"a=b", "v", "127.0.0.1", "/", std::nullopt, false, false},
        {"n", "v", "127.0.0.1", "relative", std::nullopt, false, false},
    };
    for (const Cookie &cookie : bad)
        EXPECT_TRUE(jar.setCookie(cookie)) << cookie.name << "=" << cookie.value;
    // A refusal must leave no part of the cookie behind.
    EXPECT_TRUE(jar.cookies().empty());
}
