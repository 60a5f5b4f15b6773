/*
 * Drives one update from feed to relaunch. checkForUpdates loads the feed, feedArrived picks an
 * item and compares it with the installed version, offer asks the user where needed, download
 * writes the archive into a work folder, and install runs UpdateInstaller on its own thread before
 * installed relaunches. inProgress_ admits one check at a time, and a check ends through finish,
 * directly or by way of abort. Callbacks that outlive a call hold the updater weakly, so one that
 * arrives after its destruction finds nothing to act on.
 */
#include "Platform/System/Updater.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Net/HttpError.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/TreeRemoval.hpp"
#include "Platform/System/UpdaterError.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace Platform {

namespace {

// The download's file and byte count, shared with the network thread.
struct DownloadSink {
    // Held for each write to the file and its count, and when the file is closed.
    std::mutex mutex;
    std::ofstream out;
    std::uint64_t received = 0;
    std::uint64_t limit = 0; // 0: none
    bool exact = false;      // the limit is the announced length
    bool oversized = false;
};

// Cuts the host out of an address whose scheme takes schemeLength characters: "u@host:81/x" after
// the scheme gives "host", and "[::1]:80" gives "::1".
std::string hostOf(const std::string &url, std::size_t schemeLength)
{
    std::string rest = url.substr(schemeLength);
    // The path, query and fragment go first, so an "@" or ":" in them cannot be taken for part of
    // the host.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last "@" ends the user part, so what is compared is the host that is connected to, not a
    // name written before it.
    if (const auto at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);
    // An IPv6 host holds colons of its own, so it is read up to its bracket instead of to the
    // first colon.
    if (!rest.empty() && rest.front() == '[')
        return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.find(':'));
}

} // namespace

UpdaterLog &Updater::log()
{
    static UpdaterLog instance;
    return instance;
}

bool Updater::isAcceptableURL(const std::string &url)
{
    // The scheme is matched in lower case at the very start; https may name any host but not an
    // empty one.
    if (url.rfind("https://", 0) == 0)
        return !hostOf(url, 8).empty();
    if (url.rfind("http://", 0) == 0) {
        // Plain http is accepted only for this machine's loopback names, where the traffic does
        // not cross a network.
        const std::string host = hostOf(url, 7);
        return host == "127.0.0.1" || host == "::1" || host == "localhost";
    }
    return false;
}

bool Updater::isAcceptableRedirect(const std::string &from, const std::string &to)
{
    // Leaving https is refused even for a loopback target, which isAcceptableURL alone would let
    // through. From http on loopback to https is fine.
    const bool downgrade = from.rfind("https://", 0) == 0 && to.rfind("https://", 0) != 0;
    return !downgrade && isAcceptableURL(to);
}

std::shared_ptr<Updater> Updater::create(Configuration configuration, UpdaterDelegate *delegate,
                                         UpdaterUserDriver *userDriver)
{
    // The updater has to be owned by a shared_ptr: weak_from_this, used for the callbacks, gives
    // an empty pointer otherwise.
    return std::make_shared<Updater>(std::move(configuration), delegate, userDriver);
}

Updater::Updater(Configuration configuration, UpdaterDelegate *delegate, UpdaterUserDriver *userDriver)
    : configuration_(std::move(configuration)), delegate_(delegate), userDriver_(userDriver),
      http_(configuration_.http ? configuration_.http : std::make_shared<HttpClient>())
{
}

Updater::~Updater()
{
    // The task's handlers hold no strong reference to the updater, so the transfer would run on
    // without this.
    if (downloadTask_)
        downloadTask_->cancel();
}

void Updater::start()
{
    started_ = true;
}

void Updater::clearFeedURLFromUserDefaults()
{
    UserDefaults::standardUserDefaults().removeObjectForKey(feedURLDefaultsKey);
}

// Read from the bundle on disk at each call. When it cannot be opened, identifier, version and key
// stay empty, and the empty key later stops the update in feedArrived or download.
UpdateInstaller::Host Updater::host() const
{
    UpdateInstaller::Host host;
    host.bundlePath = configuration_.bundlePath;
    if (const auto bundle = Bundle::open(configuration_.bundlePath)) {
        host.identifier = bundle->identifier().value_or("");
        host.version = bundle->version().value_or("");
        host.publicKeyBase64 = bundle->stringForKey(publicKeyInfoKey).value_or("");
    }
    host.compareVersions = configuration_.compareVersions;
    host.privilegedSwap = configuration_.privilegedSwap;
    return host;
}

void Updater::checkForUpdates(UpdateCheckKind kind)
{
    // A check asked for before start, or while another runs, is dropped, not queued.
    if (!started_ || inProgress_)
        return;
    if (delegate_ && !delegate_->mayPerformUpdateCheck(kind))
        return;
    // Set only after the delegate agreed, so a refused check leaves no state behind. From here on,
    // each way out has to reach finish, or later checks would be dropped.
    inProgress_ = true;
    // Cleared for each check, or an earlier cancel would make downloaded discard this one's
    // archive.
    cancelled_ = false;
    const std::string feed = delegate_ ? delegate_->feedURLString() : std::string();
    if (!isAcceptableURL(feed)) {
        abort(UpdaterError::make(UpdaterError::AppcastError,
                                 "The update feed address is not acceptable: \u201c" + feed + "\u201d"));
        return;
    }
    log().log("Loading the update feed " + feed);
    HttpRequest request(HttpMethod::Get, feed);
    request.timeout = 60;
    request.allowRedirect = &Updater::isAcceptableRedirect;
    // The body is collected here, within the cap, instead of by the client without one.
    struct FeedSink {
        std::mutex mutex;
        std::string body;
        bool oversized = false;
    };
    auto sink = std::make_shared<FeedSink>();
    const std::uint64_t cap = configuration_.maximumFeedBytes;
    HttpTaskHandlers handlers;
    // Refuses an oversized feed by its announced length, before any body arrives. A negative
    // length means none was given, and then only the count in onData holds the cap.
    handlers.onResponse = [sink, cap](const HttpResponse &response) {
        const auto expected = response.expectedContentLength();
        if (expected >= 0 && static_cast<std::uint64_t>(expected) > cap) {
            std::lock_guard lock(sink->mutex);
            sink->oversized = true;
            return false;
        }
        return true;
    };
    handlers.onData = [sink, cap](std::string_view bytes) {
        std::lock_guard lock(sink->mutex);
        // Tested before appending, so the body never grows past the cap. A body of exactly cap
        // bytes passes.
        if (sink->body.size() + bytes.size() > cap) {
            sink->oversized = true;
            return false;
        }
        sink->body.append(bytes);
        return true;
    };
    std::weak_ptr<Updater> weak = weak_from_this();
    handlers.onComplete = [weak, kind, sink, cap](const HttpResult &result) {
        auto self = weak.lock();
        if (!self)
            return;
        std::lock_guard lock(sink->mutex);
        // Comes before result.error, so the failure told is the feed's length and not whatever the
        // stopped transfer reports.
        if (sink->oversized) {
            self->feedArrived(kind, {},
                              httpError(HttpErrorCode::CannotWriteBody, result.response.url,
                                        "The update feed is longer than " + std::to_string(cap) + " bytes"),
                              result.response.statusCode);
            return;
        }
        self->feedArrived(kind, sink->body, result.error, result.response.statusCode);
    };
    http_->start(request, std::move(handlers));
}

void Updater::feedArrived(UpdateCheckKind kind, const std::string &body, const std::optional<Error> &error,
                          long status)
{
    // Recorded before the result is judged, so a failed load counts as a check too.
    UserDefaults::standardUserDefaults().setObject(Value(Date::now()), lastCheckTimeDefaultsKey);
    if (error || status < 200 || status > 299) {
        Error failure = UpdaterError::make(UpdaterError::AppcastError, "The update feed could not be loaded");
        // A transfer error is kept as the underlying cause; a bad status alone has none to attach.
        abort(error ? UpdaterError::withUnderlying(failure, *error) : failure);
        return;
    }
    Error parseError;
    const auto appcast = Appcast::parse(body, &parseError);
    if (!appcast) {
        abort(parseError);
        return;
    }
    if (delegate_)
        delegate_->didFinishLoadingAppcast(*appcast);

    // The delegate's choice wins; only without one does the feed's own order of versions decide.
    std::optional<AppcastItem> best = delegate_ ? delegate_->bestValidUpdate(*appcast) : std::nullopt;
    if (!best) {
        best = AppcastItem{};
        // The empty item gives way to the first one, and after that only a strictly newer version
        // replaces the best. Of 1.2, 1.4 and another 1.4, the first 1.4 stays. Without a comparer
        // the feed's first item is taken.
        for (const auto &item : appcast->items)
            if (best->isEmpty() || (configuration_.compareVersions &&
                                    configuration_.compareVersions(best->version, item.version) < 0))
                best = item;
    }
    const std::string ours = host().version;
    if (best->isEmpty()) {
        // Finished before the delegate hears of it, so the delegate may start a new check from
        // within its callback.
        finish();
        if (delegate_)
            delegate_->didNotFindUpdate(UpdaterError::noUpdate(UpdaterError::NoItemForThisSystem,
                                                               "No update is offered for this system"));
        return;
    }
    // Negative when the offered version is newer: ours 1.3 against 1.4 gives -1. Without a
    // comparer the order is 0 and the copy counts as up to date.
    const int order =
        configuration_.compareVersions ? configuration_.compareVersions(ours, best->version) : 0;
    // A copy without a key could accept no update: it offers none, and says why.
    if (order < 0 && host().publicKeyBase64.empty()) {
        finish();
        if (delegate_)
            delegate_->didNotFindUpdate(
                UpdaterError::noUpdate(UpdaterError::NoItemForThisSystem,
                                       "This copy carries no update key (" + std::string(publicKeyInfoKey) +
                                           " in its Info.plist): it accepts no update"));
        return;
    }
    if (order >= 0) {
        finish();
        if (delegate_)
            delegate_->didNotFindUpdate(UpdaterError::noUpdate(
                order == 0 ? UpdaterError::OnLatestVersion : UpdaterError::OnNewerThanLatestVersion,
                "You are running the newest version"));
        return;
    }
    log().log("Found update " + best->version);
    if (delegate_) {
        delegate_->didFindValidUpdate(*best);
        // A refusal ends the check with no further call, as the delegate already knows its own
        // answer.
        if (!delegate_->shouldProceedWithUpdate(*best, kind)) {
            finish();
            return;
        }
    }
    offer(*best, kind);
}

void Updater::offer(const AppcastItem &item, UpdateCheckKind)
{
    // Without a user driver there is nobody to ask, so the download starts at once. With a driver
    // and no delegate the user is asked.
    if (!userDriver_ || (delegate_ && !delegate_->shouldAskBeforeInstalling())) {
        download(item);
        return;
    }
    std::weak_ptr<Updater> weak = weak_from_this();
    // The answer may come long after this returns. Until then inProgress_ stays set, and other
    // checks are dropped.
    userDriver_->showUpdateFound(item, [weak, item](bool install) {
        auto self = weak.lock();
        if (!self)
            return;
        if (install) {
            self->download(item);
            return;
        }
        log().log("The update was put off");
        self->finish();
        if (self->delegate_)
            self->delegate_->didDismissUpdate(item);
    });
}

void Updater::download(const AppcastItem &item)
{
    // The item's address comes from the feed's contents, so it has to pass the same test as the
    // feed's own address.
    if (!isAcceptableURL(item.url)) {
        abort(UpdaterError::make(UpdaterError::DownloadFailed,
                                 "The update's address is not acceptable: \u201c" + item.url + "\u201d"));
        return;
    }
    // Nothing is downloaded that could not be accepted.
    if (host().publicKeyBase64.empty()) {
        abort(UpdaterError::make(UpdaterError::SignatureError,
                                 "This copy carries no update key (" + std::string(publicKeyInfoKey) +
                                     " in its Info.plist): it accepts no update"));
        return;
    }
    // An absurd announced length is refused before a byte is written.
    if (!item.unreadableLength.empty()) {
        abort(UpdaterError::make(UpdaterError::DownloadFailed, "The update's announced length \u201c" +
                                                                   item.unreadableLength +
                                                                   "\u201d is not a number of bytes"));
        return;
    }
    // Exactly the maximum is still accepted. The announced length becomes the download's limit
    // below, so this also bounds what can be written.
    if (item.length > configuration_.maximumArchiveBytes) {
        abort(UpdaterError::make(UpdaterError::DownloadFailed,
                                 "The update announces " + std::to_string(item.length) + " bytes, more than the " +
                                     std::to_string(configuration_.maximumArchiveBytes) +
                                     " bytes an update may have"));
        return;
    }
    Error error;
    const auto folder = UpdateInstaller::makeWorkFolder(configuration_.bundlePath, &error);
    if (!folder) {
        abort(error);
        return;
    }
    // From here on abort has a folder to delete, whatever goes wrong next.
    workFolder_ = *folder;
    archivePath_ = workFolder_ + "/update.archive";
    auto sink = std::make_shared<DownloadSink>();
    // A file that cannot be opened is not reported here: the first write in onData then fails and
    // stops the transfer.
    sink->out.open(archivePath_, std::ios::binary | std::ios::trunc);
    // Without an announced length the cap stands in for it; only an announced one must match.
    sink->limit = item.length > 0 ? item.length : configuration_.maximumArchiveBytes;
    // Announced 5000 bytes: limit 5000, and neither 4999 nor 5001 will do. Announced nothing: the
    // limit is the configured maximum, and anything up to it passes on to the signature check.
    sink->exact = item.length > 0;

    std::weak_ptr<Updater> weak = weak_from_this();
    if (userDriver_)
        userDriver_->showDownloadStarted(item, [weak] {
            // The task exists only while the download runs, so a cancel that comes before it is
            // stored or after it has ended does nothing.
            if (auto self = weak.lock(); self && self->downloadTask_) {
                // Set before the cancel, so that the completion it causes is already seen as the
                // user's wish and not as a failure.
                self->cancelled_ = true;
                self->downloadTask_->cancel();
            }
        });
    log().log("Downloading the update from " + item.url);

    HttpRequest request(HttpMethod::Get, item.url);
    // Applied to redirects as well, since the check above saw only the first address.
    request.allowRedirect = &Updater::isAcceptableRedirect;
    HttpTaskHandlers handlers;
    handlers.onResponse = [sink](const HttpResponse &response) {
        const auto expected = response.expectedContentLength();
        // A response without a length is let through; the count in onData then holds the limit.
        if (sink->limit == 0 || expected < 0 || static_cast<std::uint64_t>(expected) <= sink->limit)
            return true;
        std::lock_guard lock(sink->mutex);
        sink->oversized = true;
        return false;
    };
    handlers.onData = [sink](std::string_view bytes) {
        std::lock_guard lock(sink->mutex);
        sink->received += bytes.size();
        // Counted before the write, so the piece that crosses the limit never reaches the file.
        if (sink->limit > 0 && sink->received > sink->limit) {
            sink->oversized = true;
            return false;
        }
        sink->out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed write, such as on a full disk, ends the transfer here instead of leaving a file
        // with a gap.
        return sink->out.good();
    };
    handlers.onProgress = [weak](std::int64_t received, std::int64_t expected) {
        // The driver is called on the main queue. The block may run after the check has ended,
        // hence the test of inProgress_.
        MainQueue::async([weak, received, expected] {
            auto self = weak.lock();
            // 50 of 200 bytes shows as 0.25; without a known total -1 is passed, as there is no
            // fraction to give.
            if (self && self->userDriver_ && self->inProgress_)
                self->userDriver_->showProgress(expected > 0 ? double(received) / double(expected) : -1,
                                                "Downloading");
        });
    };
    handlers.onComplete = [weak, item, sink](const HttpResult &result) {
        {
            std::lock_guard lock(sink->mutex);
            // Closing writes out what the stream still buffers, so the installer reads the whole
            // file. It happens even when the updater is gone.
            sink->out.close();
        }
        auto self = weak.lock();
        if (!self)
            return;
        std::optional<Error> error = result.error;
        // A completed transfer may still carry an error page, so the status has to be a success as
        // well.
        if (!error && !result.response.isSuccessStatus())
            error = httpError(HttpErrorCode::Unknown, item.url,
                              "The server answered " + std::to_string(result.response.statusCode));
        // Going over the limit replaces the transfer's own error, which would only tell that it
        // was stopped. A download that ends early without an error is caught by the second test:
        // 900 of 1000 announced bytes fails.
        if (sink->oversized && !sink->exact)
            error = httpError(HttpErrorCode::CannotWriteBody, item.url,
                              "The update is longer than the " + std::to_string(sink->limit) +
                                  " bytes an update without a length may have");
        else if (sink->oversized || (!error && sink->exact && sink->received != sink->limit))
            error = httpError(HttpErrorCode::CannotWriteBody, item.url,
                              "The update is not the announced " + std::to_string(sink->limit) + " bytes");
        self->downloaded(item, error);
    };
    // Kept so that the cancel callback and the destructor can stop the transfer.
    downloadTask_ = http_->start(request, std::move(handlers));
}

void Updater::downloaded(const AppcastItem &item, const std::optional<Error> &error)
{
    // With the task gone, a late cancel no longer has an effect: the installation that follows
    // cannot be called off.
    downloadTask_.reset();
    // Asked before the error, because a cancelled transfer may report one. An archive that still
    // arrived whole is dropped too.
    if (cancelled_) {
        log().log("The update's download was cancelled");
        TreeRemoval::remove(workFolder_);
        if (userDriver_)
            userDriver_->dismiss();
        finish();
        if (delegate_)
            delegate_->userDidCancelDownload();
        return;
    }
    if (error) {
        const Error failure = UpdaterError::withUnderlying(
            UpdaterError::make(UpdaterError::DownloadFailed, "The update could not be downloaded"), *error);
        // The delegate hears of the failed download first and then of the abort, both with the
        // same error.
        if (delegate_)
            delegate_->failedToDownloadUpdate(item, failure);
        abort(failure);
        return;
    }
    install(item);
}

void Updater::install(const AppcastItem &item)
{
    if (userDriver_)
        userDriver_->showInstalling();
    log().log("Installing the update " + item.version);
    std::weak_ptr<Updater> weak = weak_from_this();
    // Checking and unpacking block, so they run off the calling thread. Everything needed is
    // copied in, including the host read beforehand, so the thread touches no member of the
    // updater. If the updater is destroyed meanwhile, the swap still runs and only its report is
    // lost.
    std::thread([weak, item, host = host(), archive = archivePath_, folder = workFolder_] {
        useAlternateSignalStack();
        Error error;
        std::optional<Error> failure;
        // No prepared update means the swap is not tried, and the error prepare filled in becomes
        // the failure.
        if (const auto bundle = UpdateInstaller::prepare(archive, item, host, folder, &error))
            failure = UpdateInstaller::swap(*bundle, host);
        else
            failure = error;
        // Back on the main queue before the updater is touched, as installed changes its state and
        // calls the driver and the delegate.
        MainQueue::async([weak, failure] {
            if (auto self = weak.lock())
                self->installed(failure);
        });
    }).detach();
}

void Updater::installed(const std::optional<Error> &error)
{
    if (error) {
        abort(*error);
        return;
    }
    // The new bundle has left this folder by now, unless a privileged swap used the archive
    // instead; what remains is no longer needed.
    TreeRemoval::remove(workFolder_);
    log().log("The update is installed; relaunching");
    if (userDriver_)
        userDriver_->dismiss();
    finish();
    // The delegate is told before the relaunch, so it can still put its affairs in order.
    if (delegate_)
        delegate_->willRelaunchApplication();
    // The path is unchanged, but the new bundle now stands there.
    if (configuration_.relaunch)
        configuration_.relaunch(configuration_.bundlePath, {relaunchArgument});
}

void Updater::abort(const Error &error)
{
    log().log("Update aborted: " + error.localizedDescription(), true);
    // Empty when the check failed before a work folder was made. Clearing it keeps a later abort
    // from going after a folder already deleted.
    if (!workFolder_.empty()) {
        TreeRemoval::remove(workFolder_);
        workFolder_.clear();
    }
    if (userDriver_)
        userDriver_->dismiss();
    // The state is reset before the delegate is told, so a new check started from
    // didAbortWithError is not dropped.
    finish();
    if (delegate_)
        delegate_->didAbortWithError(error);
}

void Updater::finish()
{
    // Lets the next check in. The work folder is not touched here, so callers that made one delete
    // it themselves.
    inProgress_ = false;
    downloadTask_.reset();
}

} // namespace Platform
