/*
 * Builds the helper's objects and joins them through callbacks. The constructor makes the HTTP
 * client and the delegate; start() makes the news manager, the service functions and two windows
 * that are built on demand, and only then tells the delegate that launching has finished. The feed
 * reaches the manager through one of these callbacks, and clicks in a window go back out through
 * the services. terminate() ends the delegate and cancels the requests, and the destructor calls
 * it as well.
 */
#include "Client/Helper/OVLHelperApplication.hpp"

#include "Client/Foundation/OVLSharedStoreSite.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDPictureRefusalLog.hpp"
#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Client/Helper/OVLCrashReporting.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLHelperWindowController.hpp"
#include "Client/Helper/OVLLazyNewsWindow.hpp"
#include "Client/Helper/OVLNewsImage.hpp"
#include "Client/Helper/OVLNewsManager.hpp"
#include "Client/Helper/OVLNotificationFile.hpp"
#include "Client/Helper/OVLPromoWindowController.hpp"
#include "Client/Helper/Orvelle_HelperAppDelegate.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/IdleTime.hpp"
#include "Platform/System/Workspace.hpp"
#include "Platform/UI/X11Desktop.hpp"

namespace {

// The limits come to 1,048,576 bytes for the feed and 8,388,608 bytes for a picture. The timeout
// is handed to each request that fetch() makes.
constexpr std::size_t feedLimit = 1 << 20;
constexpr std::size_t imageLimit = 8 << 20;
constexpr double fetchTimeout = 30;

// A GET of at most `limit` bytes; the completion gets the body only for a whole 2xx answer.
void fetch(Platform::HttpClient &client, const std::string &url, std::size_t limit,
           std::function<void(std::optional<std::string>)> completion)
{
    Platform::HttpRequest request(Platform::HttpMethod::Get, url);
    request.timeout = fetchTimeout;
    // Both handlers can run after fetch() has returned, so they share ownership of the buffer
    // instead of referring to a local.
    auto body = std::make_shared<std::string>();
    Platform::HttpTaskHandlers handlers;
    handlers.onData = [body, limit](std::string_view bytes) {
        // Tested before appending, so the buffer never grows past the limit: with a limit of 65536
        // and 65000 bytes held, a chunk of 536 bytes is taken and one of 537 is refused.
        if (body->size() + bytes.size() > limit)
            return false;
        body->append(bytes);
        return true;
    };
    handlers.onComplete = [body, completion](const Platform::HttpResult &result) {
        // A successful answer without a body counts as a failure too, so a completion that gets a
        // string can rely on it not being empty.
        if (result.ok() && result.response.isSuccessStatus() && !body->empty())
            completion(*body);
        else
            completion(std::nullopt);
    };
    client.start(request, handlers);
}

} // namespace

OVLHelperApplication::OVLHelperApplication(Options options) : options_(std::move(options))
{
    Platform::HttpClient::Configuration configuration;
    configuration.cookieJar = std::make_shared<Platform::CookieJar>();
    http_ = std::make_shared<Platform::HttpClient>(configuration);

    Orvelle_HelperAppDelegate::Environment environment;
    environment.ownBundlePath = options_.ownBundlePath;
    environment.defaults = &Platform::UserDefaults::standardUserDefaults();
    environment.workspace = &Platform::Workspace::shared();
    environment.notifications = &Platform::DistributedNotifications::defaultCenter();
    environment.quit = options_.quit;
    environment.port = options_.port;
    environment.watcherDelay = options_.watcherDelay;
    environment.stopWatchInterval = options_.stopWatchInterval;
    // Helpers are told apart by the identifier of the bundle they run from, as the system
    // lists them: a bundle of another identity never ends, nor defers to, this one.
    if (const auto bundle = Platform::Bundle::open(options_.ownBundlePath))
        environment.helperIdentifier = bundle->identifier().value_or(OVLHelperBundleIdentifier);
    environment.startCrashReportSession = [] {
        OVLSendPendingCrashReports(Platform::UserDefaults::standardUserDefaults());
    };
    delegate_ = std::make_unique<Orvelle_HelperAppDelegate>(environment);
}

OVLHelperApplication::~OVLHelperApplication()
{
    // Does nothing more when terminate() has already been called, because terminated_ guards it.
    terminate();
}

void OVLHelperApplication::start(const OVLHelperCommandLine &commandLine)
{
    Platform::UserDefaults &defaults = Platform::UserDefaults::standardUserDefaults();
    OVLInitCrashReporting(defaults);
    VDLogPictureRefusals();
    const auto address = OVLReadStoreWebSite(defaults);
    // With no address stored, or one that does not parse, site stays empty: the feed fetcher and
    // the report addresses are then left unset, while the windows and the delegate are still set
    // up.
    const auto site = address ? OVLStoreSite::fromAddress(*address) : std::nullopt;
    if (!site)
        VDLog(VDLogLevelWarning,
              "The store's address is not known yet; the endpoint answers static files only");
    // The callbacks below hold the client weakly, so none of them keeps it alive after this object
    // has gone; each must lock it before use.
    std::weak_ptr<Platform::HttpClient> http = http_;

    OVLNewsManager::Dependencies dependencies;
    dependencies.defaults = &defaults;
    dependencies.idleSeconds = [] { return Platform::IdleTime::secondsSinceLastInput(); };
    dependencies.menuBarHidden = [] { return Platform::X11Desktop::activeWindowIsFullscreen(); };
    // __DATE__ is the day this source file was compiled, so the date moves only when this file is
    // rebuilt.
    dependencies.buildDate = OVLParseBuildDate(__DATE__);
    if (site) {
        const std::string feed = OVLNewsAddresses::forSite(*site).feed;
        dependencies.fetchFeed = [http, feed](std::function<void(std::optional<std::string>)> completion) {
            if (auto client = http.lock())
                fetch(*client, feed, feedLimit, std::move(completion));
        };
    }
    // The manager and the windows use the switch that the delegate hands out, and a window
    // unsubscribes from it when destroyed. Members are destroyed in reverse order of declaration,
    // so the windows go first, then the manager, then the delegate; keep that order in the class.
    newsManager_ = std::make_unique<OVLNewsManager>(dependencies, delegate_->newsSwitch());

    OVLWindowServices services;
    services.manager = newsManager_.get();
    services.newsSwitch = &delegate_->newsSwitch();
    services.toggleNews = [this](bool off) { delegate_->onOVLHelperNewsToggle(off); };
    services.sendReport = [http](const std::string &url) {
        if (auto client = http.lock())
            fetch(*client, url, 64 * 1024, [](std::optional<std::string>) {});
    };
    if (site) {
        services.addresses = OVLNewsAddresses::forSite(*site);
        services.site = site;
    }
    services.loadImage = [http](const std::string &url,
                                std::function<void(Glib::RefPtr<Gdk::Texture>)> done) {
        auto client = http.lock();
        // The completion has to be called even when the client is gone: the news window marks a
        // picture as loading until it hears back.
        if (!client)
            return done({});
        fetch(*client, url, imageLimit, [done, url](std::optional<std::string> body) {
            if (!body)
                return done({});
            OVLDecodeNewsImageInBackground(std::move(*body), done, OVLMaximumNewsImagePixels, url);
        });
    };
    services.screenCorner = [&defaults] {
        // Looked up at each call, so a changed preference counts the next time a window is placed.
        // A missing domain or key gives corner 0.
        const auto shared = defaults.persistentDomainForName(OVLSharedDefaultsDomain);
        const Platform::Value *corner =
            shared ? Platform::find(*shared, VDSharedPreferences::screenCornerKey) : nullptr;
        return corner ? corner->integerValue() : 0;
    };
    services.openURL = [](const std::string &url) { Platform::Workspace::shared().openURL(url, true); };
    services.handOff = [](const Platform::Dictionary &entries, const std::string &kind) {
        // The file is written before the notification is posted, so it is there for whoever
        // reacts. With no entries the notification still goes out, which makes a plain launch
        // request.
        if (!entries.empty())
            OVLWriteNotificationFile(entries, kind);
        Platform::NotificationCenter::defaultCenter().post(OVLLaunchClientNotification);
    };
    services.resourcesFolder = options_.ownBundlePath + "/Contents/Resources";
    const auto prepare = options_.prepareWindows;
    // The services are copied into the maker, since the window may be built long after start() has
    // returned. Each window runs the preparation before it is made, so with both windows in use it
    // runs twice and must allow that.
    newsWindow_ = std::make_unique<OVLLazyNewsWindow>([services, prepare]() -> std::unique_ptr<OVLNewsWindow> {
        if (prepare)
            prepare();
        return std::make_unique<OVLHelperWindowController>(services);
    });
    promoWindow_ = std::make_unique<OVLLazyNewsWindow>([services, prepare]() -> std::unique_ptr<OVLNewsWindow> {
        if (prepare)
            prepare();
        return std::make_unique<OVLPromoWindowController>(services);
    });
    newsManager_->setWindows(newsWindow_.get(), promoWindow_.get());
    delegate_->setNewsManager(newsManager_.get());

    // Comes last because the delegate must already have its manager, and the manager its windows,
    // when launching is reported.
    delegate_->applicationDidFinishLaunching(commandLine.command, commandLine.appPath);
}

void OVLHelperApplication::terminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    // Uses only what the constructor made, so terminate() also works when start() was never
    // called.
    delegate_->applicationWillTerminate();
    http_->cancelAll();
}
