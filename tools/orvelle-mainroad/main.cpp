// orvelle-mainroad [--store-url URL] [--product PID] [--title TITLE] [--home FOLDER]
// Runs the main road through the wired client without the views, printing each step: the
// library loads; the store's download answer for a demo reaches the library manager; the
// record downloads, installs and becomes ready; playing it starts the game, its end is
// observed and a run of over a minute is counted (the clock is moved on by 61 s while the
// game runs); a new library over the same folders loads the record again.
//
// Without --store-url a stand-in store runs in this process with a demo of its own (an
// ISO 9660 image made with xorriso holding "Game.app"). With --store-url the store must offer
// a demo download of the product whose game ends by itself.
// Everything happens in a temporary home (or --home FOLDER, kept afterwards).
// Exits 0 when the whole road was travelled, 1 at the first step that failed, 2 for usage.

#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "Platform/UI/UserNotifications.hpp"
#include "tools/orvelle-mainroad/MainRoadScenario.hpp"
#include "tools/standin-store/StandinDownloads.hpp"
#include "tools/standin-store/StandinProducts.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glib.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr double stepTimeout = 60; // seconds

void step(const std::string &text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

int fail(const std::string &text)
{
    std::fprintf(stderr, "orvelle-mainroad: %s\n", text.c_str());
    return 1;
}

int usage(const std::string &message)
{
    std::fprintf(stderr,
                 "orvelle-mainroad: %s\nusage: orvelle-mainroad [--store-url URL] [--product PID] [--title TITLE] "
                 "[--home FOLDER]\n",
                 message.c_str());
    return 2;
}

// Runs the default main context until the condition holds or the time is up.
bool runUntil(const std::function<bool()> &condition, double seconds = stepTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return true;
}

// Points HOME and the XDG folders at `root`, so nothing of the user's own data is touched.
void useHome(const fs::path &root)
{
    for (const char *sub : {"home", "home/.config", "home/.local/share", "home/.cache", "runtime", "tmp"})
        fs::create_directories(root / sub);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("ORVELLE_SYSTEM_APPLICATIONS", (root / "Applications").c_str(), 1);
}

class PrintedNotifications final : public Platform::UserNotifications {
public:
    int count = 0;
    void deliver(const Platform::UserNotification &notification) override
    {
        ++count;
        step("notification: " + notification.body);
    }
    void withdraw(const std::string &) override {}
};

struct Options {
    std::optional<std::string> storeURL;
    std::string productID = "3001";
    std::string title = "Main Road";
    std::optional<fs::path> home;
};

int travel(const Options &options, const fs::path &work)
{
    // The store.
    OrvelleStandin::StandinStore store;
    OrvelleStandin::XmlRpcEndpoint endpoint{store};
    OrvelleStandin::StandinDownloads downloads{store};
    const fs::path gate = work / "quit";
    std::string storeBase;
    if (options.storeURL) {
        storeBase = *options.storeURL;
    } else {
        // Started first: the download's address carries the port.
        Platform::Error error;
        if (!store.start(0, &error))
            return fail("cannot start the stand-in store: " + error.message);
        const auto image = MainRoad::makeGameImage(work, gate, &error);
        if (!image)
            return fail(error.message + " (is xorriso installed?)");
        MainRoad::offerDemo(downloads, endpoint, *image, options.productID, options.title);
        storeBase = store.baseURL();
    }
    step("store " + storeBase);

    // The wiring, as the application does it; the clock is ours so that a long run can be
    // shown without waiting for it.
    Platform::UserDefaults::standardUserDefaults().setVolatileDomain(
        {{VDEndpoints::StoreBaseURLKey, Platform::Value(storeBase)}});
    if (!VDConfigurationManager::sharedManager().createFolders())
        return fail("cannot create the data folders");
    VDWireFoundationServices();
    VDWireGameServices();
    VDWireServerServices();
    VDWireInstallServices();
    VDWireDownloadServices();
    VDWireLibrarySeams();
    auto alerts = std::make_shared<Platform::ScriptedAlertPresenter>();
    VDSetAlertPresenter(alerts);
    // The road runs against a store on this machine, reachable whatever the network says.
    VDXMLRPCClient::Configuration client;
    client.alerts = VDAlertFacilitySink();
    client.reachability = std::make_unique<Platform::ManualReachability>(Platform::Reachability::Status::Reachable);
    VDXMLRPCClient::setSharedClient(VDXMLRPCClient::create(std::move(client)));
    runUntil([] { return false; }, 0.02);
    VDNetworkOnline = true;
    Downloads::VDDownloadManager::sharedManager()->activateQueue();
    step("wired");

    Platform::ManualClock clock{Platform::Clock::system().now()};
    PrintedNotifications notifications;
    auto open = [&] {
        auto library = VDMakeWiredLibrary([&](VDGameManagerContext &context) {
            context.clock = &clock;
            context.notifications = &notifications;
        });
        library.manager->loadGameData();
        return library;
    };
    auto alertsShown = [&] {
        std::string titles;
        for (const auto &presented : alerts->presented())
            titles += "\n  alert: " + presented.request.title + " " + presented.request.message;
        return titles;
    };

    VDWiredLibrary library = open();
    step("library loaded: " + std::to_string(library.list->content().size()) + " games");

    library.manager->downloadDidReceiveResponse({nullptr, "demo page"},
                                                MainRoad::demoPageResponse(storeBase, options.productID, options.title));
    step("store answer handed to the library manager");
    if (!runUntil([&] { return !library.list->content().empty(); }))
        return fail("no record appeared" + alertsShown());
    const std::shared_ptr<VDGame> game = library.list->content().front();
    step("record " + game->productID() + " \"" + game->title() + "\"");

    std::string lastStatus;
    const bool ready = runUntil([&] {
        if (game->status() != lastStatus) {
            lastStatus = game->status();
            step("status " + lastStatus);
        }
        return game->isReady();
    });
    if (!ready)
        return fail("the game did not become ready: " + game->progressText() + alertsShown());
    step("installed at " + game->appURL().value_or("?"));
    if (!runUntil([&] { return notifications.count > 0; }, 5))
        step("no notification was posted");

    library.manager->playGame(game);
    if (!runUntil([&] { return game->running(); }))
        return fail("the game did not start" + alertsShown());
    step("game running");
    if (!runUntil([&] { return game->lastPlayed().has_value(); }))
        return fail("the launch was not recorded");
    clock.advance(61);
    std::ofstream(gate).put('\n');
    if (!runUntil([&] { return !game->running(); }, 120))
        return fail("the game did not end");
    step("game ended; time played " + std::to_string(game->totalTimePlayed().doubleValue()) + " s");
    if (!options.storeURL) {
        if (!runUntil([&] { return !endpoint.callsTo(std::string(VDXMLRPCMethodGameLaunchReport)).empty(); }))
            return fail("the launch was not reported to the store");
        step("launch reported to the store");
    }

    const std::string guid = game->GUID();
    library = {};
    VDArchiveManager::sharedManager().queue().waitUntilAllOperationsAreFinished();
    library = open();
    const auto content = library.list->content();
    const bool found = content.size() == 1 && content.front()->GUID() == guid && content.front()->isReady();
    step("restarted: " + std::to_string(content.size()) + " games" + (found ? ", the same game ready" : ""));
    if (!found)
        return fail("the library was not reloaded");

    library = {};
    VDArchiveManager::sharedManager().queue().waitUntilAllOperationsAreFinished();
    VDSetAlertPresenter(nullptr);
    VDXMLRPCClient::setSharedClient(nullptr);
    store.stop();
    step("done");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage(arg.rfind("--", 0) == 0 ? "missing value for " + arg : "unknown argument " + arg);
        const std::string value = argv[++i];
        if (arg == "--store-url") {
            if (VDEndpointTable::hostOfURL(value).empty())
                return usage("the store address must be an http or https URL");
            options.storeURL = value.back() == '/' ? value : value + "/";
        } else if (arg == "--product") {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                return usage("the product id must be digits");
            options.productID = value;
        } else if (arg == "--title") {
            options.title = value;
        } else if (arg == "--home") {
            options.home = value;
        } else {
            return usage("unknown argument " + arg);
        }
    }

    fs::path root;
    if (options.home) {
        root = fs::absolute(*options.home);
    } else {
        std::string pattern = (fs::temp_directory_path() / "orvelle-mainroad-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return fail("cannot create a temporary home");
        root = pattern;
    }
    useHome(root);
    fs::create_directories(root / "work");
    const int status = travel(options, root / "work");
    if (!options.home) {
        std::error_code error;
        fs::remove_all(root, error);
    }
    return status;
}
