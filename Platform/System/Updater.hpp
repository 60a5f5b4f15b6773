#pragma once
// Appcast software updates of the running application: one check loads the feed, lets the
// delegate pick an item and decide, offers it through the user driver, downloads it into a
// private folder beside the installed bundle and installs it (UpdateInstaller), then hands
// the relaunch to the caller. Main thread, but for the network and the installing worker.
// Its defaults keys start with "OU".

#include "Platform/Core/Error.hpp"
#include "Platform/System/Appcast.hpp"
#include "Platform/System/UpdateInstaller.hpp"
#include "Platform/System/UpdaterDelegate.hpp"
#include "Platform/System/UpdaterLog.hpp"
#include "Platform/System/UpdaterUserDriver.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class HttpClient;
class HttpTask;

class Updater : public std::enable_shared_from_this<Updater> {
  public:
    static constexpr const char *defaultsKeyPrefix = "OU";
    static constexpr const char *publicKeyInfoKey = "OUPublicEDKey";
    static constexpr const char *feedURLDefaultsKey = "OUFeedURL";
    static constexpr const char *lastCheckTimeDefaultsKey = "OULastCheckTime";
    static constexpr const char *relaunchArgument = "-launchedFromUpdater";

    struct Configuration {
        // The installed bundle; its identifier, "CFBundleVersion" and public key (Info.plist)
        // judge an update.
        std::string bundlePath;
        std::function<int(std::string_view a, std::string_view b)> compareVersions;
        // Ends this process in order and starts the bundle at the path with the arguments.
        std::function<void(const std::string &bundlePath, const std::vector<std::string> &arguments)>
            relaunch;
        decltype(UpdateInstaller::Host::privilegedSwap) privilegedSwap;
        // Null: the updater makes its own.
        std::shared_ptr<HttpClient> http;
        // A feed is a few items of text; a longer answer is refused as it arrives.
        std::uint64_t maximumFeedBytes = 4 << 20;
        // The most an archive may bring, its length announced or not; a longer announced
        // length is refused before anything is written.
        std::uint64_t maximumArchiveBytes = UpdateInstaller::maximumArchiveBytes;
    };

    static std::shared_ptr<Updater> create(Configuration configuration, UpdaterDelegate *delegate,
                                           UpdaterUserDriver *userDriver);
    ~Updater();

    // The process-wide log of the framework (delegates log through it too).
    static UpdaterLog &log();

    // Nothing checks before this; a second call does nothing.
    void start();
    bool started() const { return started_; }
    // Starts a cycle unless one runs.
    void checkForUpdates(UpdateCheckKind kind = UpdateCheckKind::Standard);
    bool sessionInProgress() const { return inProgress_; }
    void clearFeedURLFromUserDefaults();

    // True for https, and for http to this machine only.
    static bool isAcceptableURL(const std::string &url);
    // Every hop of the feed and of the archive: acceptable itself and never from https to http.
    static bool isAcceptableRedirect(const std::string &from, const std::string &to);

    Updater(Configuration configuration, UpdaterDelegate *delegate, UpdaterUserDriver *userDriver);

  private:
    void feedArrived(UpdateCheckKind kind, const std::string &body, const std::optional<Error> &error,
                     long status);
    void offer(const AppcastItem &item, UpdateCheckKind kind);
    void download(const AppcastItem &item);
    void downloaded(const AppcastItem &item, const std::optional<Error> &error);
    void install(const AppcastItem &item);
    void installed(const std::optional<Error> &error);
    void abort(const Error &error);
    void finish();
    UpdateInstaller::Host host() const;

    Configuration configuration_;
    UpdaterDelegate *delegate_;
    UpdaterUserDriver *userDriver_;
    std::shared_ptr<HttpClient> http_;
    bool started_ = false;
    bool inProgress_ = false;
    bool cancelled_ = false;
    std::string workFolder_;
    std::string archivePath_;
    std::shared_ptr<HttpTask> downloadTask_;
};

} // namespace Platform
