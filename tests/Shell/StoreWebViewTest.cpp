#include "Client/App/OrvelleApplication.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/WebKitEnvironment.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using OrvelleTest::runMainLoopUntil;

namespace {

// Runs the application as main() does (options, activation, shutdown), with the test's
// checks running while it is active.
int runApplication(const Glib::RefPtr<OrvelleApplication> &app, std::vector<std::string> arguments,
                   const std::function<void()> &whileActive)
{
    arguments.insert(arguments.begin(), {"orvelle", "--non-unique"});
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    // Connected after the application's own handler.
    app->signal_activate().connect([&] {
        whileActive();
        app->quit();
    });
    return app->run(static_cast<int>(argv.size()), argv.data());
}

std::optional<std::string> headerOf(const Platform::WebResponse &response, const std::string &name)
{
    for (const auto &[key, value] : response.headers) {
        if (g_ascii_strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return std::nullopt;
}

class StoreWebViewTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { OrvelleTest::prepareWebKitEnvironment(); }

    // A stuck web process must fail the test, not hold the run until ctest's limit.
    // The agreement was accepted on an earlier run, so the window comes at once.
    void SetUp() override
    {
        alarm(180);
        Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value("1"), "AcceptedEULA");
    }
    void TearDown() override { alarm(0); }
};

TEST_F(StoreWebViewTest, ShowsTheStoreHomePageWithItsHeadersAndBridgeMessage)
{
    OrvelleStandin::StandinStore store;
    Platform::Error error;
    ASSERT_TRUE(store.start(0, &error)) << error.message;

    auto app = OrvelleApplication::create();
    std::vector<Platform::WebResponse> responses;
    std::vector<std::string> messages;
    bool finished = false;
    std::optional<Platform::Error> failure;
    bool snapshotSaved = false;
    std::optional<Platform::Error> snapshotError;
    const std::filesystem::path shot = std::filesystem::path(ORVELLE_TEST_OUTPUT) / "store-home.png";
    std::filesystem::create_directories(shot.parent_path());
    std::filesystem::remove(shot);

    const int status = runApplication(app, {"--store-url", store.baseURL()}, [&] {
        // A store web view in a window of the application, as the main window holds it.
        Gtk::Window window;
        Platform::WebView view;
        window.set_child(view.widget());
        window.set_default_size(1024, 768);
        app->add_window(window);
        window.present();
        view.loadURL(store.baseURL());
        // The load has only been asked for; nothing arrives before the loop runs.
        view.setResponseHandler([&](const Platform::WebResponse &response) {
            responses.push_back(response);
            return Platform::WebResponsePolicy::Default;
        });
        view.setLoadFinishedHandler([&] { finished = true; });
        view.setLoadFailedHandler([&](const Platform::Error &e) { failure = e; });
        view.addScriptMessageHandler("macClientBridge",
                                     [&](const std::string &json) { messages.push_back(json); });

        // The title comes in its own message from the web process, which may follow the
        // load-finished event.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (finished && !messages.empty() && !view.title().empty()) || failure; }, 90))
            << "finished " << finished << ", messages " << messages.size() << ", title " << view.title();
        ASSERT_FALSE(failure) << failure->message;
        EXPECT_EQ(view.title(), "Orvelle Store");

        view.saveSnapshotPNG(shot.string(), [&](std::optional<Platform::Error> e) {
            snapshotError = e;
            snapshotSaved = true;
        });
        ASSERT_TRUE(runMainLoopUntil([&] { return snapshotSaved; }));
        app->remove_window(window);
    });
    EXPECT_EQ(status, 0);

    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].statusCode, 200);
    EXPECT_EQ(responses[0].url, store.baseURL());
    EXPECT_EQ(headerOf(responses[0], "X-OVLCLIENT-RESULT"), "1");
    EXPECT_EQ(headerOf(responses[0], "X-OVLCLIENT-UID"), std::optional<std::string>(""))
        << "present but empty";

    // The page posts a JSON text (a string) whose content is the message object.
    ASSERT_EQ(messages.size(), 1u);
    const auto posted = nlohmann::json::parse(messages[0]);
    ASSERT_TRUE(posted.is_string()) << messages[0];
    EXPECT_EQ(nlohmann::json::parse(posted.get<std::string>()), nlohmann::json({{"action", "ping"}}));
    EXPECT_EQ(store.requestsTo("/").size(), 1u);

    ASSERT_TRUE(snapshotSaved);
    ASSERT_FALSE(snapshotError) << snapshotError->message;
    std::ifstream png(shot, std::ios::binary);
    char signature[4] = {};
    png.read(signature, 4);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

TEST_F(StoreWebViewTest, StoreAddressComesFromOptionThenEnvironmentThenDefault)
{
    struct Case {
        std::vector<std::string> arguments;
        const char *environment;
        int status;
        std::string storeURL; // empty: no window is opened
    };
    const Case cases[] = {
        {{"--store-url", "http://127.0.0.1:9/shop/"}, "http://127.0.0.1:7/", 0, "http://127.0.0.1:9/shop/"},
        {{}, "http://127.0.0.1:7/", 0, "http://127.0.0.1:7/"},
        {{}, nullptr, 0, "http://127.0.0.1:8080/"},
        {{"--store-url", "file:///etc/passwd"}, nullptr, 2, ""},
        {{"--store-url", "not a url"}, nullptr, 2, ""},
        {{}, "ftp://127.0.0.1/", 2, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " env " + (c.environment ? c.environment : "-"));
        if (c.environment)
            setenv("ORVELLE_STORE_URL", c.environment, 1);
        else
            unsetenv("ORVELLE_STORE_URL");
        auto app = OrvelleApplication::create();
        bool activated = false;
        std::string loading;
        // Only the options matter here: the launch itself is not run.
        app->signal_startup().connect([&] { loading = app->storeURL(); });
        const int status = runApplication(app, c.arguments, [&] { activated = true; });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(activated, !c.storeURL.empty());
        EXPECT_EQ(loading, c.storeURL);
    }
    unsetenv("ORVELLE_STORE_URL");
}

// A frame of another site inside a store page can reach the page's message handler, but it
// never holds the page's token: only the page itself is heard, also when no other view
// shares the page's handlers.
TEST_F(StoreWebViewTest, ASubFrameOfAnotherSiteCannotSpeakForThePage)
{
    gtk_init();
    Gtk::init_gtkmm_internals();
    OrvelleStandin::StandinStore store;
    OrvelleStandin::StandinStore foreign;
    ASSERT_TRUE(store.start());
    ASSERT_TRUE(foreign.start());
    ASSERT_NE(store.port(), foreign.port());
    store.page("/framed", "<html><body><script>"
                          "window.webkit.messageHandlers.macClientBridge.postMessage('from the page');"
                          "</script><iframe src=\"" +
                              foreign.url("/frame") + "\"></iframe></body></html>");
    foreign.page("/frame", "<html><body><script>"
                           "var handler = window.webkit && window.webkit.messageHandlers &&"
                           "  window.webkit.messageHandlers.macClientBridge;"
                           "if (handler) {"
                           "  handler.postMessage('from the frame');"
                           "  handler.postMessage({orvelleBridgeToken: 'guessed', message: 'guessed token'});"
                           "  handler.postMessage({orvelleBridgeToken: 7, message: 'number token'});"
                           "}"
                           "new Image().src = handler ? '/posted' : '/no-handler';"
                           "</script></body></html>");
    foreign.page("/posted", "", "text/plain");
    foreign.page("/no-handler", "", "text/plain");

    Gtk::Window window;
    Platform::WebView view;
    std::vector<std::string> messages;
    view.addScriptMessageHandler("macClientBridge",
                                 [&](const std::string &json) { messages.push_back(json); });
    window.set_child(view.widget());
    window.set_default_size(800, 600);
    window.present();
    view.loadURL(store.url("/framed"));

    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return !messages.empty() &&
                   foreign.requestsTo("/posted").size() + foreign.requestsTo("/no-handler").size() > 0;
        },
        90));
    ASSERT_EQ(foreign.requestsTo("/posted").size(), 1u)
        << "the frame saw no message handler: nothing was tried";
    // Whatever the frame posted has reached the UI process by now, in order after its load.
    OrvelleTest::runMainLoopFor(1.0);
    EXPECT_EQ(messages, std::vector<std::string>{"\"from the page\""});
    window.unset_child();
}

} // namespace
