// The store's host whitelist and the routing of store responses by MIME type, host and frame.

#include "Client/MainWindow/VDStoreResponseRoute.hpp"
#include "Client/MainWindow/VDURLWhitelist.hpp"

#include <gtest/gtest.h>

namespace {

using Action = VDStoreResponseAction;

const VDURLWhitelist storeHosts({"127.0.0.1", "store.example", "help.store.example/desk",
                                 "cdn.store.example:8443"});

struct WhitelistCase {
    const char *url;
    bool passes;
};

class WhitelistTest : public testing::TestWithParam<WhitelistCase> {};

// One body serves every row. The URL is streamed into the failure message because these rows have
// no name generator, and the test name would otherwise carry only an index.
TEST_P(WhitelistTest, AnswersForTheURL)
{
    EXPECT_EQ(storeHosts.passes(GetParam().url), GetParam().passes) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Hosts, WhitelistTest,
                         testing::Values(WhitelistCase{"http://127.0.0.1:8080/", true},
                                         WhitelistCase{"https://store.example/games", true},
                                         WhitelistCase{"HTTP://STORE.EXAMPLE/Games", true},
                                         // A raw prefix test let these through.
                                         WhitelistCase{"http://127.0.0.10/", false},
                                         WhitelistCase{"http://127.0.0.1@127.0.0.2/", false},
                                         WhitelistCase{"http://store.example.evil.test/", false},
                                         WhitelistCase{"http://user@store.example/", false},
                                         // Paths match at a boundary, ports exactly (defaults included).
                                         WhitelistCase{"https://help.store.example/desk", true},
                                         WhitelistCase{"https://help.store.example/desk/42", true},
                                         WhitelistCase{"https://help.store.example/desktop", false},
                                         WhitelistCase{"https://help.store.example/", false},
                                         WhitelistCase{"https://cdn.store.example:8443/a.png", true},
                                         WhitelistCase{"https://cdn.store.example/a.png", false},
                                         // Only the web's schemes.
                                         WhitelistCase{"file:///etc/passwd", false},
                                         WhitelistCase{"about:blank", false},
                                         WhitelistCase{"javascript:alert(1)", false},
                                         WhitelistCase{"ftp://store.example/", false},
                                         WhitelistCase{"not a url", false}, WhitelistCase{"", false}));

// The steps share one list and build on each other, so their order matters: both refused
// replacements must run while the seeds are still in place.
TEST(WhitelistRecordsTest, ServerListReplacesKeepsOrSkips)
{
    VDURLWhitelist list(VDURLWhitelist::seedEntries("store.example"));
    // Fatal on failure, because the next checks read the first two elements and would run past the
    // end of a shorter list. A change in the number of seeds has to be carried into all three size
    // checks.
    ASSERT_EQ(list.entries().size(), 9u);
    EXPECT_EQ(list.entries().front(), "store.example");
    EXPECT_EQ(list.entries()[1], "www.store.example");
    EXPECT_TRUE(list.passes("https://www.store.example/"));

    // No records: the list stays.
    EXPECT_FALSE(list.replaceWithRecords({}));
    EXPECT_EQ(list.entries().size(), 9u);
    // Only records without a usable prefix: the list stays (an empty one would pass every host).
    EXPECT_FALSE(list.replaceWithRecords(
        {Platform::Dictionary{{"prefix", ""}}, Platform::Dictionary{{"other", "x"}}, Platform::Value("x")}));
    EXPECT_EQ(list.entries().size(), 9u);
    // Records replace the whole list, seeds included; unusable ones are skipped.
    EXPECT_TRUE(list.replaceWithRecords({Platform::Dictionary{{"prefix", "Shop.Example"}},
                                         Platform::Dictionary{{"prefix", ""}},
                                         Platform::Dictionary{{"prefix", "127.0.0.1"}}}));
    // Three records leave two entries: the empty prefix between them is dropped, the order is
    // kept, and Shop.Example is stored in lower case.
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"shop.example", "127.0.0.1"}));
    EXPECT_FALSE(list.passes("https://store.example/"));
    EXPECT_TRUE(list.passes("https://shop.example/"));
}

struct RouteCase {
    const char *name;
    const char *mimeType;
    const char *url;
    bool mainFrame;
    std::vector<std::pair<std::string, std::string>> headers;
    Action action;
    // Expected separately from the action. In the rows below it is false exactly where the action
    // is OpenInBrowser or Refuse; even the silently cancelled store response expects true.
    bool syncCookies;
};

class ResponseRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(ResponseRouteTest, RoutesTheResponse)
{
    const auto &c = GetParam();
    Platform::WebResponse response;
    // Both URLs are the same here, so no row covers a redirect; the last test sets them apart.
    response.url = c.url;
    response.requestURL = c.url;
    response.statusCode = 200;
    response.mimeType = c.mimeType;
    response.isMainFrame = c.mainFrame;
    response.headers = c.headers;
    const auto route = VDStoreResponseRoute::forResponse(response, storeHosts);
    EXPECT_EQ(route.action, c.action) << c.name;
    EXPECT_EQ(route.syncCookies, c.syncCookies) << c.name;
}

// The type appears here as a header as well as in a row's mimeType. The last row keeps the
// mimeType but leaves out this header, and that alone turns ClientAction into CancelSilently.
const std::vector<std::pair<std::string, std::string>> apiHeaders{
    {"Content-Type", "application/x-ovlclient-api"}, {"X-OVLCLIENT-ACTION", "userlogin"}};

// The frame changes the outcome only for foreign HTML: a main frame goes to the browser, a
// sub-frame loads. Disk images and client actions give the same result in either kind of frame.
INSTANTIATE_TEST_SUITE_P(
    MimeHostFrame, ResponseRouteTest,
    testing::Values(
        RouteCase{"store page", "text/html", "http://127.0.0.1/", true, {}, Action::Allow, true},
        RouteCase{"foreign page", "text/html", "http://127.0.0.2/", true, {}, Action::OpenInBrowser, false},
        RouteCase{"foreign sub-frame", "text/html", "http://127.0.0.2/", false, {}, Action::Allow, true},
        RouteCase{"store disk image",
                  "application/x-apple-diskimage",
                  "http://127.0.0.1/demo",
                  true,
                  {},
                  Action::Download,
                  true},
        RouteCase{"store disk image in a frame",
                  "application/x-apple-diskimage",
                  "http://127.0.0.1/demo",
                  false,
                  {},
                  Action::Download,
                  true},
        RouteCase{"foreign disk image",
                  "application/x-apple-diskimage",
                  "http://127.0.0.2/demo",
                  true,
                  {},
                  Action::Refuse,
                  false},
        RouteCase{"foreign disk image in a frame",
                  "application/x-apple-diskimage",
                  "http://127.0.0.2/demo",
                  false,
                  {},
                  Action::Refuse,
                  false},
        RouteCase{"store client action", "application/x-ovlclient-api", "http://127.0.0.1/xapi.php", true,
                  apiHeaders, Action::ClientAction, true},
        RouteCase{"store client action in a frame", "application/x-ovlclient-api",
                  "http://127.0.0.1/xapi.php", false, apiHeaders, Action::ClientAction, true},
        RouteCase{"foreign client action", "application/x-ovlclient-api", "http://127.0.0.2/xapi.php", true,
                  apiHeaders, Action::Refuse, false},
        RouteCase{"client action without its type",
                  "application/x-ovlclient-api",
                  "http://127.0.0.1/xapi.php",
                  true,
                  {{"X-OVLCLIENT-ACTION", "userlogin"}},
                  Action::CancelSilently,
                  true}),
    [](const testing::TestParamInfo<RouteCase> &info) {
        // GoogleTest accepts only letters, digits and underscores here, and names must be unique.
        // "foreign sub-frame" becomes foreign_sub_frame, so two names that differ only in
        // punctuation would collide.
        std::string name = info.param.name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (auto &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(ResponseRouteTest, DecidesAMainFrameByTheRequestThatMadeIt)
{
    Platform::WebResponse response;
    response.url = "http://127.0.0.1/landing";
    response.requestURL = "http://127.0.0.2/redirector";
    // isMainFrame keeps its default, and the expectation relies on that being true: foreign HTML
    // in a sub-frame is allowed.
    response.mimeType = "text/html";
    response.statusCode = 200;
    EXPECT_EQ(VDStoreResponseRoute::forResponse(response, storeHosts).action, Action::OpenInBrowser);
}

} // namespace
