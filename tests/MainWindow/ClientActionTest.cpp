// The client-action dispatcher, the page script bridge's messages and the client's own
// client-action requests.

#include "Client/MainWindow/VDClientActionDispatcher.hpp"
#include "Client/MainWindow/VDClientActionRequest.hpp"
#include "Client/MainWindow/VDClientBridge.hpp"
#include "Client/Server/VDEndpoints.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Checks three pieces that carry client actions: the dispatcher that turns response headers into
// effects, the reader that turns a posted page message into the same kind of headers, and the
// builder of the client's own request URLs. The dispatcher tests replace each effect with a lambda
// that appends a line to a shared list, so both the choice of effects and their order can be
// compared. The bridge and URL tests need no fixture and compare returned values directly. Most
// cases sit in tables, one row per input with its expected outcome.
class DispatcherTest : public testing::Test {
  protected:
    // The lambdas capture this, so the returned dispatcher must not outlive the fixture.
    VDClientActionDispatcher dispatcher()
    {
        VDClientActionDispatcher::Targets targets;
        // A missing uid header is recorded as an empty string, which is why the loginrequired rows
        // expect "login " with a trailing space.
        targets.login = [this](const VDResponseHeaders &h) {
            calls.push_back("login " + h.value("X-OVLCLIENT-UID").value_or(""));
        };
        targets.logout = [this] { calls.push_back("logout"); };
        targets.update = [this](const VDResponseHeaders &) { calls.push_back("update"); };
        targets.updateClouds = [this] { calls.push_back("updateClouds"); };
        targets.showMyGames = [this] { calls.push_back("showMyGames"); };
        targets.resumeLibraryAction = [this](const std::string &p) { calls.push_back("resume " + p); };
        targets.openStorePage = [this](const std::string &url) { calls.push_back("open " + url); };
        // Reads the member at call time, so a test can change online between runs.
        targets.isOnline = [this] { return online; };
        targets.storeBase = [] { return std::string("http://127.0.0.1/"); };
        return VDClientActionDispatcher(std::move(targets), whitelist);
    }

    // Builds a new dispatcher for each call, so only the fixture's members carry over between
    // runs. The default sender is on the whitelisted host; tests of refusal pass their own.
    std::optional<std::string> run(VDHeaderDict fields, std::string from = "http://127.0.0.1/xapi.php")
    {
        auto d = dispatcher();
        return d.parseResponseHeadersClientAction(VDResponseHeaders{std::move(from), std::move(fields)});
    }

    VDURLWhitelist whitelist{{"127.0.0.1"}};
    bool online = true;
    std::vector<std::string> calls;
};

// A callback of nullopt leaves the header out, while "" adds it with an empty value; the
// dispatcher tells the two apart. The map is taken by value, so the caller's extra headers are not
// changed.
VDHeaderDict fields(const char *action, const char *result, std::optional<const char *> callback,
                    VDHeaderDict more = {})
{
    more["X-OVLCLIENT-ACTION"] = action;
    more["X-OVLCLIENT-RESULT"] = result;
    if (callback)
        more["X-OVLCLIENT-CALLBACK"] = *callback;
    return more;
}

// An empty calls list means that no effect may run for these headers.
struct RowCase {
    VDHeaderDict headers;
    std::vector<std::string> calls;
};

TEST_F(DispatcherTest, EachRowRunsItsEffectsInOrder)
{
    const std::vector<RowCase> cases{
        {fields("userlogin", "userloggedin", "", {{"X-OVLCLIENT-UID", "7"}}), {"login 7"}},
        {fields("userlogout", "usernotloggedin", ""), {"logout"}},
        {fields("userupdated", "userloggedin", ""), {"update"}},
        {fields("checkoutcomplete", "saved", ""), {"updateClouds", "update"}},
        {fields("loginrequired", "userloggedin", "VDGameManagerAction", {{"X-OVLCLIENT-PARAMETER", "p+1"}}),
         {"login ", "showMyGames", "resume p+1"}},
        {fields("loginrequired", "userloggedin", "VDDebugLastOrder"),
         {"login ", "open http://127.0.0.1/orders/last/"}},
        // The callback must be present and empty where the row's is empty.
        {fields("userlogin", "userloggedin", std::nullopt), {}},
        {fields("userlogin", "userloggedin", "x"), {}},
        {fields("userlogin", "usernotloggedin", ""), {}},
        {fields("loginrequired", "userloggedin", "Other"), {}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        // The list belongs to the fixture and would otherwise still hold the previous row's
        // effects.
        calls.clear();
        const auto ran = run(c.headers);
        // The last row has no headers, and at() would throw on it, so count() is asked first.
        EXPECT_EQ(calls, c.calls) << (c.headers.count("X-OVLCLIENT-ACTION")
                                          ? c.headers.at("X-OVLCLIENT-ACTION")
                                          : "none");
        // The return value must agree with the effects: it is set exactly when the row expects at
        // least one call.
        EXPECT_EQ(ran.has_value(), !c.calls.empty());
    }
}

TEST_F(DispatcherTest, NothingRunsOfflineOrForAForeignSender)
{
    online = false;
    // These headers and this sender would run logout when online, so only the offline state can
    // stop them.
    EXPECT_FALSE(run(fields("userlogout", "usernotloggedin", "")));
    EXPECT_TRUE(calls.empty());
    online = true;
    EXPECT_FALSE(run(fields("userlogout", "usernotloggedin", ""), "http://127.0.0.2/page"));
    EXPECT_FALSE(run(fields("userlogout", "usernotloggedin", ""), "http://127.0.0.1@127.0.0.2/page"));
    EXPECT_FALSE(run(fields("userlogout", "usernotloggedin", ""), ""));
    EXPECT_TRUE(calls.empty());
}

TEST(HeadersMatchTest, NilCallbackIgnoresTheHeader)
{
    const auto h = fields("a", "r", std::nullopt);
    // An expected callback of nullopt matches whether the header is absent, as here, or holds "c",
    // as in the last check. An expected empty string needs the header to be there.
    EXPECT_TRUE(VDXAPIHeadersMatch(h, true, "a", "r", std::nullopt));
    EXPECT_FALSE(VDXAPIHeadersMatch(h, true, "a", "r", std::string()));
    // The same fields that matched above are refused once the second argument is false.
    EXPECT_FALSE(VDXAPIHeadersMatch(h, false, "a", "r", std::nullopt));
    EXPECT_TRUE(VDXAPIHeadersMatch(fields("a", "r", "c"), true, "a", "r", std::nullopt));
}

struct BridgeCase {
    const char *name;
    const char *body; // JSON of the posted value
    // nullopt means that read must reject the message; headers and text are then not compared.
    std::optional<VDClientBridgeMessage::Kind> kind;
    VDHeaderDict headers;
    const char *text;
};

TEST(ClientBridgeTest, ReadsPostedMessages)
{
    using Kind = VDClientBridgeMessage::Kind;
    // The page posts a string that itself holds JSON, hence the two levels of quoting. For a
    // client action each key becomes an upper-case header name after the prefix, so uid 42 gives
    // X-OVLCLIENT-UID "42", and true gives "1". The other kinds leave the headers empty, and text
    // holds the num or url value where the row has one.
    const std::vector<BridgeCase> cases{
        {"macClientBridge",
         R"("{\"action\":\"userlogin\",\"result\":\"userloggedin\",\"callback\":\"\",\"uid\":\"42\"}")",
         Kind::ClientAction,
         {{"X-OVLCLIENT-ACTION", "userlogin"},
          {"X-OVLCLIENT-RESULT", "userloggedin"},
          {"X-OVLCLIENT-CALLBACK", ""},
          {"X-OVLCLIENT-UID", "42"}},
         ""},
        // Numbers as written, null dropped.
        {"macClientBridge",
         R"("{\"action\":\"userupdated\",\"uid\":42,\"credit\":1.5,\"name\":null,\"sub\":true}")",
         Kind::ClientAction,
         {{"X-OVLCLIENT-ACTION", "userupdated"},
          {"X-OVLCLIENT-UID", "42"},
          {"X-OVLCLIENT-CREDIT", "1.5"},
          {"X-OVLCLIENT-SUB", "1"}},
         ""},
        {"macClientBridge", R"("{\"action\":\"setCartButton\",\"num\":3}")", Kind::SetCartButton, {}, "3"},
        {"macClientBridge",
         R"("{\"action\":\"requestURLWithString\",\"url\":\"http://x/\"}")",
         Kind::RequestURL,
         {},
         "http://x/"},
        {"macClientBridge", R"("{\"action\":\"closeJSSheetWindow\"}")", Kind::CloseJSSheetWindow, {}, ""},
        {"macClientBridge", R"("{\"action\":\"resizeTo\",\"newWidth\":10}")", Kind::ResizeTo, {}, ""},
        // Rejected: another name, a body that is not a string, an empty one, bad JSON, not an object.
        {"otherBridge", R"("{\"action\":\"userlogout\"}")", std::nullopt, {}, ""},
        {"macClientBridge", R"({"action":"userlogout"})", std::nullopt, {}, ""},
        {"macClientBridge", R"("")", std::nullopt, {}, ""},
        {"macClientBridge", R"("{not json")", std::nullopt, {}, ""},
        {"macClientBridge", R"("[1,2]")", std::nullopt, {}, ""},
        {"macClientBridge", "null", std::nullopt, {}, ""},
    };
    for (const auto &c : cases) {
        const auto message = VDClientBridgeMessage::read(c.name, c.body);
        // Has to be an ASSERT: with a mismatch the code below would dereference an empty optional.
        ASSERT_EQ(message.has_value(), c.kind.has_value()) << c.body;
        if (!message)
            continue;
        EXPECT_EQ(message->kind, *c.kind) << c.body;
        EXPECT_EQ(message->headers, c.headers) << c.body;
        EXPECT_EQ(message->text, c.text) << c.body;
    }
}

TEST(ClientActionRequestTest, EncodesEachField)
{
    // The base URL has to be in the defaults before build() runs, as the expected URLs below start
    // with it.
    Platform::UserDefaults::standardUserDefaults().setVolatileDomain(
        {{VDEndpoints::StoreBaseURLKey, Platform::Value("http://127.0.0.1:9/")}});
    VDEndpoints::build();
    // The parameter holds characters with a meaning of their own in a query. Each is
    // percent-encoded, + as %2B and the space as %20, so the value cannot split into further
    // fields.
    EXPECT_EQ(VDClientActionRequest::clientActionURL("loginrequired", "VDGameManagerAction", "a+b/c=&d e"),
              "http://127.0.0.1:9/"
              "xapi.php?action=loginrequired&callback=VDGameManagerAction&param=a%2Bb%2Fc%3D%26d%20e");
    // Left as it is, the & would end pid at "12" and start another field named x.
    EXPECT_EQ(VDClientActionRequest::applyPurchaseURL("12&x"),
              "http://127.0.0.1:9/applypurchase.php?pid=12%26x");
}

} // namespace
