// The demo as a person runs it: scripts/demo (what is built, its own free port and the test's
// temporary home as the demo's home) starts orvelle-demo-store and the client; the window is
// then walked by pointer and keyboard through the X server, each page found by its colours:
// home, sign in, the game's page, "Get the demo", the download, the installed game, playing
// it and its end, then quitting it with Ctrl+Q; then a second run whose window the window
// manager closes. A PNG of the window per step.

#include "Client/Server/VDCookieBackup.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "Platform/System/Appcast.hpp"
#include "Platform/System/Ed25519.hpp"
#include "Platform/System/Task.hpp"
#include "tests/WindowDriver/WindowPicture.hpp"
#include "tests/WindowDriver/XTestInput.hpp"
#include "tests/support/LoopbackPort.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/support/PrivateSessionBus.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using WindowPicture::Area;
using WindowPicture::Picture;

namespace {

// The longest wait for a step of the demo (a start of the client with its web process and
// store, a download, an install): six copies of the walk sharing one core take minutes for
// what takes seconds alone. Only a failing walk waits this long.
constexpr double demoPatience = 5 * OrvelleTest::patience;

// The stand-in store's colours: its header and buttons, and the first game's box shot.
const WindowPicture::ColourTest storeBlue = WindowPicture::colourNear(0x2c4a6e);
const WindowPicture::ColourTest boxShot = [](std::uint32_t c) {
    const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
    return r >= 180 && b <= 80 && g >= 70 && g <= 175 && r - g >= 50;
};
const WindowPicture::ColourTest white = WindowPicture::colourNear(0xffffff, 60);

// What a store page shows: its header, a box shot, a button under the header.
struct StorePage {
    Area header, boxShot, buttons;

    bool isHome() const { return !header.empty() && !boxShot.empty() && buttons.empty(); }
    bool isProduct() const { return !header.empty() && !boxShot.empty() && !buttons.empty(); }
    bool isForm() const { return !header.empty() && boxShot.empty() && !buttons.empty(); }
    bool isWelcomeOrHome() const { return isForm() || isHome(); }
    bool isStorePage() const { return !header.empty(); }
};

StorePage readPage(const Picture &picture)
{
    StorePage page;
    page.header = WindowPicture::largestBand(picture, storeBlue, 300);
    if (page.header.empty())
        return page;
    page.boxShot = WindowPicture::largestBand(picture, boxShot, 60, page.header.bottom + 1);
    page.buttons = WindowPicture::largestBand(picture, storeBlue, 40, page.header.bottom + 1);
    return page;
}

class DemoScriptWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // GTK's connection keeps the private server alive between the test's own short ones.
        OrvelleTest::startPointerTestDisplay();
        if (!OrvelleTest::usePrivateXDisplay() || !XTestInput::available())
            GTEST_SKIP() << "needs Xvfb and xdotool";
        // The demo's client is the one copy of its session, as a person's is: on a session bus
        // shared with other tests it would hand itself to another test's copy and end.
        OrvelleTest::usePrivateSessionBus();
        home = std::getenv("HOME");
    }

    void TearDown() override
    {
        // What the window showed when the walk failed, beside the other steps' pictures.
        if (HasFailure() && picture())
            savePNG("demo-failed.png");
        if (demo && demo->isRunning()) {
            demo->terminate();
            if (!demo->waitUntilExit(OrvelleTest::patience))
                demo->kill();
        }
        killWhatTheDemoLeft();
    }

    // The helper and the game run in sessions of their own, outside the script's group, with
    // the test's output as theirs: left running they would hold the test open.
    void killWhatTheDemoLeft() const
    {
        const std::string mark = "HOME=" + home.string();
        for (const auto &entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid())
                continue;
            std::ifstream environ(entry.path() / "environ", std::ios::binary);
            std::string variable;
            while (std::getline(environ, variable, '\0'))
                if (variable == mark) {
                    ::kill(std::stoi(name), SIGKILL);
                    break;
                }
        }
    }

    std::optional<Picture> picture()
    {
        window = XTestInput::findVisibleWindow("^Orvelle$");
        return window.empty() ? std::nullopt : WindowPicture::capture(window);
    }

    // Waits until the window shows a page that passes; answers what it shows.
    std::optional<StorePage> waitForPage(bool (StorePage::*kind)() const, double seconds = demoPatience)
    {
        std::optional<StorePage> found;
        OrvelleTest::waitUntil(
            [&] {
                const auto shown = picture();
                if (shown && (readPage(*shown).*kind)())
                    found = readPage(*shown);
                return found.has_value();
            },
            seconds);
        return found;
    }

    void savePNG(const std::string &name)
    {
        const auto shown = picture();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(WindowPicture::savePNG(*shown, fs::path(ORVELLE_TEST_OUTPUT) / name));
    }

    void click(int x, int y) { XTestInput::clickInWindow(window, 0, 0, x, y); }

    // The first file under the folder whose path ends as given.
    static std::optional<fs::path> findFile(const fs::path &folder, const std::string &ending)
    {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            const std::string path = it->path().string();
            if (path.size() >= ending.size() &&
                path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
                return it->path();
        }
        return std::nullopt;
    }

    // The process of the script's group (the test's own child and what it started) whose
    // program is the path; 0 when there is none. A copy started elsewhere is not counted.
    pid_t processOfTheDemo(const std::string &program) const
    {
        if (!demo)
            return 0;
        const pid_t group = demo->processIdentifier();
        std::error_code ec;
        for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t pid = std::stoi(name);
            if (getpgid(pid) != group || !processRunning(pid))
                continue;
            std::ifstream in(it->path() / "cmdline", std::ios::binary);
            std::string first;
            std::getline(in, first, '\0');
            if (first == program)
                return pid;
        }
        return 0;
    }

    // Alive, not a zombie waiting for its parent.
    static bool processRunning(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }

    // A process whose command line names the path (the game's, inside the test's own home).
    static bool processRuns(const std::string &path)
    {
        std::error_code ec;
        for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
            std::ifstream in(it->path() / "cmdline");
            std::string line;
            std::getline(in, line, '\n');
            if (line.find(path) != std::string::npos)
                return true;
        }
        return false;
    }

    // The feed's one item is the bundle's own version, and its archive carries a signature
    // that the bundle's public key accepts.
    static void expectFeedOfThisBuild(const std::string &feedURL)
    {
        const fs::path bundle = ORVELLE_BUILD_APP_DIR;
        const auto info = Platform::PropertyList::readFile(bundle / "Contents/Info.plist");
        ASSERT_TRUE(info);
        const std::string version = (*info)["CFBundleVersion"].stringValue();
        const std::string key = (*info)["OUPublicEDKey"].stringValue();
        ASSERT_FALSE(key.empty()) << "the demo's bundle trusts no key";
        std::string feed, archive;
        long feedStatus = 0;
        std::optional<Platform::AppcastItem> item;
        std::thread([&] {
            Platform::HttpClient http;
            const auto answer = http.performSync(Platform::HttpRequest(Platform::HttpMethod::Get, feedURL));
            feedStatus = answer.response.statusCode;
            feed = answer.response.body;
            const auto appcast = Platform::Appcast::parse(feed);
            if (appcast && appcast->items.size() == 1) {
                item = appcast->items.front();
                archive = http.performSync(Platform::HttpRequest(Platform::HttpMethod::Get, item->url))
                              .response.body;
            }
        }).join();
        ASSERT_EQ(feedStatus, 200) << feed;
        ASSERT_TRUE(item) << feed;
        EXPECT_EQ(item->version, version);
        EXPECT_EQ(item->length, archive.size());
        EXPECT_TRUE(Platform::Ed25519::verify(archive, item->edSignature, key)) << feed;
    }

    static std::string clientProgram()
    {
        return (fs::path(ORVELLE_BUILD_APP_DIR) / "Contents/MacOS/orvelle").string();
    }

    fs::path home;
    std::string window;
    std::shared_ptr<Platform::Task> demo;
};

TEST_F(DemoScriptWindowTest, SignInGetTheDemoInstallPlayAndEndIt)
{
    const fs::path source = fs::path(ORVELLE_TEST_FIXTURES).parent_path().parent_path();
    const fs::path build = fs::path(ORVELLE_BUILD_APP_DIR).parent_path();
    const std::uint16_t port = OrvelleTest::unusedLoopbackPort();
    ASSERT_NE(port, 0);
    Platform::TaskOptions options;
    options.launchPath = (source / "scripts/demo").string();
    options.environment = {{"ORVELLE_BUILD_DIR", build.string()},
                           {"ORVELLE_DEMO_SKIP_BUILD", "1"},
                           {"ORVELLE_DEMO_HOME", home.string()},
                           {"ORVELLE_DEMO_PORT", std::to_string(port)}};
    demo = Platform::Task::launch(options);

    // The first start asks to agree to the licence: "I Agree…", then OK (the blue button).
    std::string licence;
    ASSERT_TRUE(OrvelleTest::waitUntil(
        [&] { return !(licence = XTestInput::findVisibleWindow("^End User License Agreement$")).empty(); },
        demoPatience))
        << demo->result().standardError;
    std::optional<Area> ok;
    OrvelleTest::waitUntil(
        [&] {
            const auto shown = WindowPicture::capture(licence);
            if (shown) {
                const auto band =
                    WindowPicture::largestBand(*shown, WindowPicture::colourNear(0x3584e4, 12), 20);
                if (!band.empty())
                    ok = band;
            }
            return ok.has_value();
        },
        OrvelleTest::patience);
    if (!ok) { // another theme: the button sits in the bottom right corner
        const auto [width, height] = XTestInput::windowSize(licence);
        ok = Area{width - 60, height - 45, width - 30, height - 21, 1};
    }
    if (const auto shown = WindowPicture::capture(licence)) {
        EXPECT_TRUE(WindowPicture::savePNG(*shown, fs::path(ORVELLE_TEST_OUTPUT) / "demo-0-licence.png"));
    }
    XTestInput::clickInWindow(licence, 0, 0, 40, ok->centreY());
    XTestInput::clickInWindow(licence, 0, 0, ok->centreX(), ok->centreY());
    ASSERT_TRUE(OrvelleTest::waitUntil(
        [&] { return XTestInput::findVisibleWindow("^End User License Agreement$").empty(); },
        OrvelleTest::patience));

    // Home: the store's page in the window.
    auto page = waitForPage(&StorePage::isHome);
    ASSERT_TRUE(page) << demo->isRunning() << "\n" << demo->result().standardError;
    savePNG("demo-1-home.png");
    // The window's icon is the bundle's own, found by the toolkit's icon theme.
    EXPECT_GT(WindowPicture::iconWidth(window), 0);

    // "Sign in" is the header's link before "Cart", at its right end.
    const auto shown = picture();
    ASSERT_TRUE(shown);
    const auto links = WindowPicture::runsInRow(*shown, page->header.centreY(), page->header.left,
                                                page->header.right, white, 12);
    ASSERT_GE(links.size(), 3u);
    const Area signIn = links[links.size() - 2];
    click(signIn.centreX(), page->header.centreY());
    ASSERT_TRUE(waitForPage(&StorePage::isForm));
    // The name field has the focus.
    XTestInput::type("ada");
    XTestInput::key("Tab");
    XTestInput::type("secret");
    XTestInput::key("Return");
    // The form sent, the welcome page's "Store" button leads home: a button is pressed until
    // the store's home shows (the form's own, should Return have come before the page was
    // ready, then the welcome page's).
    for (int round = 0; round < 3; ++round) {
        page = waitForPage(&StorePage::isWelcomeOrHome);
        ASSERT_TRUE(page);
        if (page->isHome())
            break;
        if (round == 0)
            savePNG("demo-2-signed-in.png");
        const int before = page->buttons.top;
        click(page->buttons.centreX(), page->buttons.top + 4);
        OrvelleTest::waitUntil(
            [&] {
                const auto shown = picture();
                const auto now = shown ? readPage(*shown) : StorePage{};
                return now.isHome() || (now.isForm() && now.buttons.top != before);
            },
            demoPatience);
    }
    page = waitForPage(&StorePage::isHome);
    ASSERT_TRUE(page);
    // The sign-in's cookie is kept once the web process has answered for its cookies.
    EXPECT_TRUE(OrvelleTest::waitUntil(
        [&] { return findFile(home, std::string("/") + VDCookieBackupFileName).has_value(); },
        OrvelleTest::patience));
    click(page->boxShot.centreX(), page->boxShot.centreY());
    page = waitForPage(&StorePage::isProduct);
    ASSERT_TRUE(page);
    savePNG("demo-3-product.png");

    // "Get the demo" is the first of the buttons (then "Buy").
    const auto product = picture();
    ASSERT_TRUE(product);
    // Read along the buttons' top edge, above their words.
    const int edge = page->buttons.top + 4;
    const auto buttons =
        WindowPicture::runsInRow(*product, edge, page->buttons.left, page->buttons.right, storeBlue, 4);
    ASSERT_FALSE(buttons.empty());
    click(buttons.front().centreX(), edge);

    // The download: its first bytes in the home (or the game already there), then the game
    // installed inside the demo's home, nowhere else.
    const fs::path applications = home / "Applications";
    const auto installed = [&] { return findFile(applications, "/Contents/MacOS/MainRoad"); };
    ASSERT_TRUE(
        OrvelleTest::waitUntil([&] { return findFile(home, ".dmg").has_value() || installed(); }, demoPatience));
    savePNG("demo-4-progress.png");
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return installed().has_value(); }, demoPatience));
    const fs::path game = *installed();
    EXPECT_EQ(game.string().rfind((applications / "Orvelle").string(), 0), 0u) << game;
    savePNG("demo-5-installed.png");

    // Play, as the demo's notes say: the client's own "orvelle://run/" link.
    Platform::TaskOptions play;
    play.launchPath = (fs::path(ORVELLE_BUILD_APP_DIR) / "Contents/MacOS/orvelle").string();
    play.arguments = {"orvelle://run/3001"};
    play.environment = {{"XDG_STATE_HOME", (home / ".local/state").string()},
                        {"ORVELLE_SYSTEM_APPLICATIONS", applications.string()}};
    auto opener = Platform::Task::launch(play);
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return processRuns(game.string()); }, demoPatience));
    savePNG("demo-6-playing.png");

    // The game plays until its gate file appears (the store's program names it).
    std::ifstream script(game);
    std::stringstream text;
    text << script.rdbuf();
    std::smatch gate;
    const std::string body = text.str();
    ASSERT_TRUE(std::regex_search(body, gate, std::regex("'([^']*quit-game)'"))) << body;
    std::ofstream(gate[1].str()).put('\n');
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return !processRuns(game.string()); }, demoPatience));
    savePNG("demo-7-game-ended.png");
    opener->waitUntilExit(OrvelleTest::patience);

    // Ctrl+Q in the window quits the client, and the script ends with it (and its store).
    page = waitForPage(&StorePage::isProduct);
    ASSERT_TRUE(page);
    const pid_t client = processOfTheDemo(clientProgram());
    ASSERT_NE(client, 0);
    click(page->header.left + 2, page->header.top + 2); // the keyboard is the window's
    XTestInput::key("ctrl+q");
    EXPECT_TRUE(OrvelleTest::waitUntil([&] { return !processRunning(client); }, demoPatience))
        << "the client did not exit after Quit";
    // Nothing the demo started holds its output open: the script's end is seen.
    ASSERT_TRUE(demo->waitUntilExit(demoPatience)) << "the demo did not end";
    EXPECT_TRUE(demo->result().succeeded()) << demo->result().status << "\n" << demo->result().standardError;

    // Again, and this time the window manager closes the window (its title bar's ×): the
    // client quits as with Quit, and the script ends.
    demo = Platform::Task::launch(options);
    ASSERT_TRUE(waitForPage(&StorePage::isStorePage)) << demo->result().standardError;
    savePNG("demo-8-second-start.png");

    // Its update feed names this very build, the archive signed with the key the bundle
    // trusts: Check for Updates (F10, the first menu's second item) answers "up to date".
    expectFeedOfThisBuild("http://127.0.0.1:" + std::to_string(port) + "/updates/appcast.xml");
    click(8, 8); // the keyboard is the window's
    XTestInput::key("F10");
    XTestInput::key("Down");
    XTestInput::key("Return");
    std::string answer;
    EXPECT_TRUE(OrvelleTest::waitUntil(
        [&] { return !(answer = XTestInput::findVisibleWindow("^Software Update$")).empty(); },
        OrvelleTest::patience));
    if (!answer.empty()) {
        if (const auto shown = WindowPicture::capture(answer)) {
            EXPECT_TRUE(
                WindowPicture::savePNG(*shown, fs::path(ORVELLE_TEST_OUTPUT) / "demo-9-up-to-date.png"));
        }
        XTestInput::key("Return");
        EXPECT_TRUE(
            OrvelleTest::waitUntil([&] { return XTestInput::findVisibleWindow("^Software Update$").empty(); },
                                   OrvelleTest::patience));
    }
    const pid_t second = processOfTheDemo(clientProgram());
    ASSERT_NE(second, 0);
    ASSERT_TRUE(XTestInput::closeWindow(window));
    EXPECT_TRUE(OrvelleTest::waitUntil([&] { return !processRunning(second); }, demoPatience))
        << "the client did not exit on close";
    ASSERT_TRUE(demo->waitUntilExit(demoPatience)) << "the demo did not end";
    EXPECT_TRUE(demo->result().succeeded()) << demo->result().status << "\n" << demo->result().standardError;
}

} // namespace
