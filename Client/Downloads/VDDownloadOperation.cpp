/*
 * Carries one game from the first server request to a finished, failed or killed download. The
 * queue thread does little in main: it posts the handshake to the main queue and then sleeps on a
 * semaphore, which keeps its slot taken until complete is called. The handshake asks the server
 * for the download details, repeats the request on a timer, and ends when a VDDownloadFile has
 * been created. From then on the file's callbacks drive the game's status, text and progress.
 * Results go to the delegate through post, and each ending that frees the slot passes through
 * complete.
 */
#include "Client/Downloads/VDDownloadOperation.hpp"

#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/DownloadProgressText.hpp"
#include "Client/Foundation/VDDebugChecks.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Server/VDShowXMLRPCResultAlert.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"

#include <cstdlib>
#include <fmt/format.h>

namespace Downloads {

using namespace DownloadProgressText;

namespace {
// The alert catalogue's table.
constexpr const char *alertsTable = "VDAlerts";
} // namespace

// traceTitle_ is built from the member game_, because the parameter of the same meaning has
// already been moved from.
VDDownloadOperation::VDDownloadOperation(std::shared_ptr<DownloadableGame> game,
                                         std::weak_ptr<VDDownloadOperationDelegate> delegate,
                                         DownloadOperationContext context)
    : game_(std::move(game)), delegate_(std::move(delegate)), context_(std::move(context)),
      traceTitle_("[" + VDEscapedForLog(game_->title()) + "]")
{
    if (!context_.terminate)
        context_.terminate = [](int status) { std::exit(status); };
    // The observer captures the delegate and not the operation, so it cannot touch a destroyed
    // operation. The call goes through the main queue, so the delegate is told after the status
    // change and not in the middle of it.
    statusToken_ = game_->addStatusObserver([delegate = delegate_] {
        Platform::MainQueue::async([delegate] {
            if (auto target = delegate.lock())
                target->queuedGameStatusChanged();
        });
    });
}

VDDownloadOperation::~VDDownloadOperation()
{
    VDLog(VDLogLevelDebug, "DLOperation: dealloc'd {}", traceTitle_);
    // A timer job that still waits on the main queue belongs to an older generation from here on.
    ++timerGeneration_;
    // releaseGame may have removed the observer and dropped the game already.
    if (game_)
        game_->removeStatusObserver(statusToken_);
}

void VDDownloadOperation::releaseGame()
{
    if (!game_)
        return;
    // The observer is removed while the game is still at hand. Emptying game_ afterwards tells the
    // destructor that nothing is left to remove, and tells the other methods that the game is no
    // longer theirs to change.
    game_->removeStatusObserver(statusToken_);
    game_.reset();
}

void VDDownloadOperation::post(std::function<void(VDDownloadOperationDelegate &)> call)
{
    // The delegate is held weakly and looked up when the job runs, so a manager destroyed in the
    // meantime simply gets no call. Whatever the call needs must be captured by value, as it runs
    // after the caller has returned.
    Platform::MainQueue::async([delegate = delegate_, call = std::move(call)] {
        if (auto target = delegate.lock())
            call(*target);
    });
}

// Queue thread ----------------------------------------------------------------------------

void VDDownloadOperation::main()
{
    // An operation cancelled before its turn makes no request and gives its slot back at once.
    if (isCancelled())
        return;
    std::weak_ptr<VDDownloadOperation> self = weak_from_this();
    // The handshake changes the game's status and may show alerts, so it runs on the main thread.
    Platform::MainQueue::async([self] {
        if (auto operation = self.lock())
            operation->doHandshake();
    });
    std::unique_lock lock(semaphoreMutex_);
    // Waiting on the count and not on the signal alone means that a complete that came before this
    // wait is not lost, and a spurious wake-up does not end the download. With three operations
    // waiting here the manager's queue is full, and a fourth starts when one of them completes.
    semaphoreSignal_.wait(lock, [&] { return semaphoreCount_ > 0; });
    --semaphoreCount_;
}

// Only marks the operation. It does not wake main; that takes complete, which retry calls when it
// finds the mark, as does killDownloadFile during the handshake.
void VDDownloadOperation::cancel()
{
    Platform::Operation::cancel();
}

void VDDownloadOperation::complete()
{
    invalidateRetryTimer();
    std::int64_t expected = downloadFile_ ? downloadFile_->bytesExpected() : 0;
    // The delegate uses the raw pointer as a map key. keep holds the operation alive until the
    // call has run, so no new operation can take the same address and be confused with this one.
    post([self = this, expected, keep = shared_from_this()](VDDownloadOperationDelegate &d) {
        d.downloadProgressFinished(self, expected);
    });
    // Set before the semaphore is raised, so the operation already counts as complete when main
    // wakes and returns.
    isComplete_ = true;
    {
        std::lock_guard lock(semaphoreMutex_);
        ++semaphoreCount_;
    }
    // Notified after the lock is released, so the woken thread does not have to wait for it.
    semaphoreSignal_.notify_all();
}

// Handshake -------------------------------------------------------------------------------

void VDDownloadOperation::doHandshake()
{
    if (!game_ || ended())
        return;
    // The status comes first because buildProgressText chooses its words from it.
    game_->setStatus(VDStatusDownloadHandshake);
    game_->setProgressText(buildProgressText(nullptr));
    doDownload();
    // doDownload may have ended the operation already, for instance when nobody is signed in.
    // scheduleRetryTimer checks isComplete_ and arms nothing then.
    scheduleRetryTimer();
}

void VDDownloadOperation::scheduleRetryTimer()
{
    if (isComplete_)
        return;
    // A posted timer job cannot be taken back, so each one remembers its generation. If a job is
    // armed as 5 and the timer is then invalidated, the counter stands at 6 and the old job does
    // nothing when it fires.
    std::uint64_t generation = ++timerGeneration_;
    timerArmed_ = true;
    std::weak_ptr<VDDownloadOperation> self = weak_from_this();
    Platform::MainQueue::after(context_.environment.timings.handshakeRetry, [self, generation] {
        auto operation = self.lock();
        if (operation && operation->timerGeneration_ == generation && operation->timerArmed_) {
            // Cleared before retry, which may arm the timer again; clearing it afterwards would
            // disable the new one.
            operation->timerArmed_ = false;
            operation->retry();
        }
    });
}

void VDDownloadOperation::invalidateRetryTimer()
{
    ++timerGeneration_;
    timerArmed_ = false;
}

void VDDownloadOperation::retry()
{
    // This is where an operation cancelled during its handshake is noticed. complete wakes main
    // and frees the slot.
    if (isCancelled()) {
        complete();
        return;
    }
    // A download file means the handshake succeeded, so a timer that is still running has nothing
    // left to do.
    if (downloadFile_ || isComplete_)
        return;
    VDLog(VDLogLevelWarning, "DLOperation: retry ({} tries remaining) {}", retryCount_, traceTitle_);
    // With an address kept, doDownload would go straight to the download. Emptying it makes the
    // details be requested afresh.
    urlStr_.clear();
    doDownload();
    if (isComplete_)
        return;
    // With retryCount_ at 1, this call arms one more timer and leaves 0; the next call, if there
    // is still no download file, goes on to the timeout failure below.
    if (retryCount_ > 0) {
        scheduleRetryTimer();
        --retryCount_;
        return;
    }
    game_->setStatus(VDStatusDownloadFail);
    context_.alerts->show(
        {"The connection to the Server has timed out.",
         "Please verify that this computer’s Internet connection is working before trying again.",
         {},
         {},
         AlertStyle::Warning,
         game_});
    // The alert has been shown just above, so the result carries no title or message of its own.
    DownloadResult result{game_,
                          downloadError(VDDownloadOperationDomain, VDDownloadOperationErrorHandshakeTimeout)};
    post([result](VDDownloadOperationDelegate &d) { d.downloadComplete(result); });
    // Ends the operation, so an answer that arrives later finds it over and is ignored.
    complete();
}

void VDDownloadOperation::doDownload()
{
    // A late answer or a retry can lead here after the end or once a file exists; without this
    // test the same game could be fetched twice.
    if (downloadFile_ || ended() || !game_)
        return;
    // The method is passed twice on the normal way. The first time there is no address and the
    // details are requested; detailsAnswered then stores one and calls again, and the download
    // starts.
    if (!urlStr_.empty()) {
        startDownload();
        return;
    }
    // The request can outlive the operation, so the answers hold it weakly and are dropped when it
    // is gone.
    std::weak_ptr<VDDownloadOperation> self = weak_from_this();
    auto success = [self](const Platform::Dictionary &record) {
        if (auto operation = self.lock())
            operation->detailsAnswered(record);
    };
    auto failure = [self](std::optional<Platform::Error> error, std::optional<Platform::Dictionary> record) {
        if (auto operation = self.lock())
            operation->detailsFailed(std::move(error), std::move(record));
    };
    // Demo details are asked for by product alone. Purchase details also need the user's ID, which
    // is why a sign-in is required for them and is checked again here: the user may have signed
    // out while the game waited in the queue.
    if (game_->isTaggedWithDemo()) {
        context_.details->request(VDXMLRPCMethodDownloadDetails, {Platform::Value(game_->productID()), ""},
                                  success, failure);
    } else if (context_.details->isLoggedIn()) {
        context_.details->request(
            VDXMLRPCMethodPurchaseDownloadDetails,
            {Platform::Value(context_.details->userID()), Platform::Value(game_->productID())}, success,
            failure);
    } else {
        game_->setStatus(VDStatusDownloadFail);
        DownloadResult result{game_,
                              downloadError(VDDownloadOperationDomain, VDDownloadOperationErrorNotSignedIn)};
        post([result](VDDownloadOperationDelegate &d) { d.downloadComplete(result); });
        complete();
    }
}

void VDDownloadOperation::detailsAnswered(const Platform::Dictionary &record)
{
    // An answer to an earlier request may come after the end, or after another answer.
    if (ended() || downloadFile_ || !game_)
        return;
    // A missing key reads as an empty string here and as false in flag below. A record without
    // "Purchased" is therefore treated as not purchased, and one without an address ends in the
    // URL alert.
    auto text = [&](const char *key) {
        const Platform::Value *value = Platform::find(record, key);
        return value ? value->stringValue() : std::string();
    };
    auto flag = [&](const char *key) {
        const Platform::Value *value = Platform::find(record, key);
        return value && value->boolValue();
    };
    std::string url;
    std::string checksum;
    if (game_->isTaggedWithDemo()) {
        url = text("DemoURL");
        checksum = text("DemoChecksum");
    } else {
        if (!flag("Purchased")) {
            context_.alerts->show({"An unknown error occurred.",
                                   fmt::format("{} cannot be downloaded at this time.", game_->title()),
                                   {},
                                   {},
                                   AlertStyle::Warning,
                                   game_});
            game_->setStatus(VDStatusDownloadFail);
            // The user has been told by the alert, so no result is posted; complete alone gives
            // the slot back.
            complete();
            return;
        }
        // The address and the checksum are chosen by the same flag. Mixing the two pairs would
        // make a good file fail its verification.
        bool demoIsFull = flag("DemoIsFull");
        url = text(demoIsFull ? "DemoURL" : "FullURL");
        checksum = text(demoIsFull ? "DemoChecksum" : "FullChecksum");
    }
    if (url.empty()) {
        context_.alerts->show(
            {"Failed to retrieve a download URL.",
             fmt::format("The download Servers may still be preparing {}. Please wait at least 1 "
                         "hour before retrying the download.",
                         game_->title()),
             {},
             {},
             AlertStyle::Warning,
             game_});
        game_->setStatus(VDStatusDownloadFail);
        complete();
        return;
    }
    // The checksum is set on the game before doDownload because createDownloadFile reads it from
    // there.
    urlStr_ = url;
    game_->setMd5Checksum(checksum);
    game_->setInstallDir(text("InstallDir"));
    doDownload();
}

void VDDownloadOperation::detailsFailed(std::optional<Platform::Error> error,
                                        std::optional<Platform::Dictionary> record)
{
    if (ended() || downloadFile_ || !game_)
        return;
    // The store's failure rules: an error gives the error alert, a negative result the
    // warning with the server's message, anything else no alert at all.
    VDAlertSink sink = [alerts = context_.alerts, game = game_](const VDAlertRequest &request) {
        DownloadAlert alert;
        alert.title = request.title;
        alert.message = request.message;
        alert.style = AlertStyle::Warning;
        alert.iconGame = game;
        alert.iconImage = request.iconImage;
        alert.error = request.error;
        alerts->show(alert);
    };
    VDShowXMLRPCResultAlert(
        sink, error, record, "Failed to retrieve download details.",
        Platform::localizedString(
            "The information needed to download %@ was not returned by the Server (%@).", alertsTable),
        game_->title(), game_->boxshotImage());
    // The status is set whether or not an alert was shown, so a silent failure still appears on
    // the game.
    game_->setStatus(VDStatusDownloadFail);
    complete();
}

void VDDownloadOperation::startDownload()
{
    auto folder = game_->isTaggedWithDemo() ? context_.folders->demosDownloadDirectory()
                                            : context_.folders->gamesDownloadDirectory();
    if (!folder) {
        VDLog(VDLogLevelError, "DLOperation: Can't write to any download folders! {}", traceTitle_);
        // Copied out of the context so that the answer works even if the operation is gone by
        // then.
        auto terminate = context_.terminate;
        context_.alerts->show(
            {"A critical error occurred while trying to create the download folder.",
             "Orvelle cannot continue and must shut down. If the problem persists contact Customer "
             "Support.",
             {"Quit"},
             {},
             AlertStyle::Critical,
             nullptr},
            [terminate](int) { terminate(EXIT_FAILURE); });
        // No retry may run while the message is open. The slot is not released either, as the
        // answer to the alert ends the process.
        invalidateRetryTimer();
        return;
    }
    // The redirect needs both the service and the debug setting. Its answer may come later, so the
    // folder is copied and the operation held weakly.
    if (context_.localTestServer && context_.environment.defaults->boolForKey(VDDebugLocalTestServer)) {
        context_.localTestServer->redirect(urlStr_, game_->productID(),
                                           [weak = weak_from_this(), folder = *folder](const std::string &url) {
                                               if (auto self = weak.lock())
                                                   self->createDownloadFile(url, folder);
                                           });
        return;
    }
    createDownloadFile(urlStr_, *folder);
}

void VDDownloadOperation::createDownloadFile(const std::string &url, const std::filesystem::path &folder)
{
    // Checked again because the redirected address can arrive after the download was killed or
    // another answer had already made a file.
    if (ended() || downloadFile_ || !game_)
        return;
    // The member is set before the connection is tried, so that code running during the attempt,
    // such as a failure report, finds the file. It also marks the end of the handshake for retry
    // and doDownload.
    downloadFile_ = VDDownloadFile::create(url, folder.string(), game_->md5Checksum(), traceTitle_,
                                           weak_from_this(), context_.environment);
    downloadFile_->tryToConnectToFile();
}

// Pause, resume, kill ---------------------------------------------------------------------

void VDDownloadOperation::pauseDownloadFile()
{
    if (downloadFile_)
        downloadFile_->pause();
    if (!game_)
        return;
    // The status changes even during the handshake, when there is no file to pause. It has to
    // precede the text, which is chosen by status and reads "Paused" here.
    game_->setStatus(VDStatusDownloadStop);
    game_->setProgressText(buildProgressText(nullptr));
}

void VDDownloadOperation::resumeDownloadFile()
{
    if (downloadFile_)
        downloadFile_->resume();
    // The text is left alone; the next downloadProgress replaces it.
    if (game_)
        game_->setStatus(VDStatusDownloadStart);
}

void VDDownloadOperation::closeDownloadFile()
{
    // No retry may start the download again once the application is quitting.
    invalidateRetryTimer();
    if (downloadFile_)
        downloadFile_->close();
}

void VDDownloadOperation::killDownloadFile()
{
    // With a file, the kill is carried out by the file, and downloadKill below finishes the
    // operation. Nothing is completed here, or it would be done twice.
    if (downloadFile_) {
        downloadFile_->kill();
        return;
    }
    // During the handshake nothing holds the slot but the wait: end it now.
    cancel();
    // The game is copied before releaseGame empties the member, because the delegate still needs
    // it to tell the library which download was killed.
    auto game = game_;
    releaseGame();
    post([game](VDDownloadOperationDelegate &d) { d.downloadKill(game); });
    // An operation that had already ended must not raise the semaphore or report its progress as
    // finished a second time.
    if (!isComplete_)
        complete();
}

// Download file callbacks -----------------------------------------------------------------

void VDDownloadOperation::downloadBegin(VDDownloadFile &)
{
    if (game_)
        game_->setStatus(VDStatusDownloadStart);
}

void VDDownloadOperation::downloadProgress(VDDownloadFile &file)
{
    if (!game_)
        return;
    // Builds the text first because that call also sets bytesInProgressText_, which is read below.
    game_->setProgressText(buildProgressText(&file));
    std::int64_t expected = file.bytesExpected();
    std::uint64_t progress = file.bytesProgress();
    // While the text gives byte counts, the bar shows the same reading: the text is renewed at
    // most twice a second, and the bar would run ahead of it.
    const std::uint64_t shown = bytesInProgressText_.value_or(progress);
    // If the text still says 40 of 100 MB while 42 MB are in, the bar stands at 0.40. When the
    // text has no byte counts, the actual progress is used. An unknown size gives 0 and avoids the
    // division.
    game_->setProgressFraction(expected > 0 ? static_cast<double>(shown) / expected : 0);
    // The overall progress gets the actual count, not the one shown. keep makes sure the pointer
    // is still that of a living operation when the delegate uses it.
    post([self = this, progress, expected, keep = shared_from_this()](VDDownloadOperationDelegate &d) {
        d.downloadProgress(self, progress, expected);
    });
}

void VDDownloadOperation::downloadExpected(VDDownloadFile &)
{
    // Passes shared ownership, because the delegate may call back to pause the download.
    post([self = shared_from_this()](VDDownloadOperationDelegate &d) { d.downloadExpected(self); });
}

void VDDownloadOperation::downloadVerify(VDDownloadFile &)
{
    if (game_)
        game_->setStatus(VDStatusDownloadVerify);
}

void VDDownloadOperation::downloadVerifyProgress(VDDownloadFile &file)
{
    if (!game_)
        return;
    game_->setProgressText(buildProgressText(&file));
    // The bar starts over for this phase and counts chunks: 30 of 120 joined gives 0.25. With no
    // chunks expected it stays at 0.
    game_->setProgressFraction(file.chunksExpected() ? static_cast<double>(file.chunksJoined()) /
                                                           static_cast<double>(file.chunksExpected())
                                                     : 0);
}

void VDDownloadOperation::downloadEnd(VDDownloadFile &file, const VDChunkJoinResult &result)
{
    // The game may have been released; nobody is left to report to, but main still waits and has
    // to be woken.
    if (!game_) {
        complete();
        return;
    }
    if (result.success) {
        // The path is stored before the status changes to finished, so whoever reacts to that
        // status can already read it.
        game_->setDownloadPath(result.joinedFilePath);
        context_.details->send(
            VDXMLRPCMethodClientEvent,
            {Platform::Value(game_->isTaggedWithDemo() ? "Demo Downloaded" : "Game Downloaded"),
             Platform::Value(game_->productID())});
        game_->setStatus(VDStatusDownloadFinish);
        DownloadResult success{game_, downloadError(VDDownloadOperationDomain, VDDownloadOperationSuccess)};
        post([success](VDDownloadOperationDelegate &d) { d.downloadComplete(success); });
    } else {
        VDLog(VDLogLevelDebug, "DLOperation: downloadEnd called with MD5 failure {}", traceTitle_);
        // A game already marked as failed has been reported, so neither the server report nor the
        // alert is repeated.
        if (game_->status() != VDStatusDownloadFail) {
            game_->setStatus(VDStatusDownloadFail);
            std::string message =
                fmt::format("The checksum on the downloaded file “{}” did not pass (error {}).",
                            file.fileName(), result.err);
            logMD5Failure(result);
            DownloadResult failure{game_, downloadError(VDChunkJoinerDomain, result.err), true,
                                   "Download verification failure.", message};
            // The result is posted before complete posts the end of the progress, so it is queued
            // ahead of it.
            post([failure](VDDownloadOperationDelegate &d) { d.downloadComplete(failure); });
        }
    }
    complete();
}

void VDDownloadOperation::downloadFailed(VDDownloadFile &file, const Platform::Error &error)
{
    VDLog(VDLogLevelDebug, "DLOperation: downloadFailed {}", traceTitle_);
    if (game_ && game_->status() != VDStatusDownloadFail) {
        game_->setStatus(VDStatusDownloadFail);
        // The same message goes into the server report and the alert, so the two can be matched.
        auto [title, message] = failureTexts(error, file, game_->title());
        logDownloadFailure(error, message);
        DownloadResult failure{game_, error, true, title, message};
        post([failure](VDDownloadOperationDelegate &d) { d.downloadComplete(failure); });
    }
    // Outside the condition on purpose: the slot has to be freed even when the failure was already
    // reported.
    complete();
}

void VDDownloadOperation::downloadKill(VDDownloadFile &)
{
    if (game_) {
        // Clears what the download left on the game. Unlike a kill during the handshake, this path
        // keeps game_ until the operation is destroyed.
        game_->setProgressText("");
        game_->setProgressFraction(0);
    }
    auto game = game_;
    post([game](VDDownloadOperationDelegate &d) { d.downloadKill(game); });
    complete();
}

std::pair<std::string, std::string> VDDownloadOperation::failureTexts(const Platform::Error &error,
                                                                      const VDDownloadFile &file,
                                                                      const std::string &gameTitle)
{
    const std::string &fileName = file.fileName();
    // What was asked for, named: the game, else its file, else (a file the address named in
    // no way the engine takes) the address itself.
    const std::string &asked = !gameTitle.empty() ? gameTitle
                               : !fileName.empty() ? fileName
                                                   : file.originatingURL();
    switch (error.code) {
    // An address that could not be used may not yield a file name, so this text uses the name
    // chosen above. The cases down to the size mismatch name the file itself.
    case VDDownloadErrorInvalidURL:
        return {"The download URL is invalid or missing.",
                fmt::format("The download request for “{}” could not be resolved.", asked)};
    case VDDownloadErrorFileMissing:
        return {
            "The download file is missing.",
            fmt::format("The download server was contacted but the file “{}” could not be found.", fileName)};
    case VDDownloadErrorSizeUnknown:
        return {
            "Download file size unknown.",
            fmt::format("The download server could not return an exact size for the file “{}”.", fileName)};
    case VDDownloadErrorRangeUnsupported:
        return {
            "Partial file delivery is unavailable.",
            fmt::format("The download server was contacted but it could not deliver part of the file “{}”.",
                        fileName)};
    case VDDownloadErrorConnectFailed:
        return {"The file download has timed out.",
                fmt::format("The maximum number of retries to connect to the file “{}” has been reached.",
                            fileName)};
    case VDDownloadErrorChecksum:
        return {"Too many download failures to continue.",
                fmt::format(
                    "The download system has encountered too many checksum errors while trying to download "
                    "the file “{}”.",
                    fileName)};
    case VDDownloadErrorWrite:
        return {"Too many download failures to continue.",
                fmt::format(
                    "The download system has encountered too many I/O errors while trying to download the "
                    "file “{}”.",
                    fileName)};
    case VDDownloadErrorSizeMismatch:
        return {
            "Download file size mismatch.",
            fmt::format("The size returned by the download server does not match the size expected for the "
                        "file “{}”.",
                        fileName)};
    // Other codes, such as those of the network layer, bring their own description, which becomes
    // the message. The title prefers the file name and falls back to the name chosen above.
    default:
        return {fmt::format("“{}” failed to download.", fileName.empty() ? asked : fileName),
                error.localizedDescription()};
    }
}

// Reports ---------------------------------------------------------------------------------

void VDDownloadOperation::logDownloadFailure(const Platform::Error &error, const std::string &message)
{
    if (context_.environment.defaults->boolForKey(VDDebugNoDownloadFailureReport) || !game_)
        return;
    // The pointer may be null, in which case the address is sent empty and the sizes as zero.
    const VDDownloadFile *file = downloadFile_.get();
    // The values are sent by position, so their order must be kept. Code 0 and an empty message
    // are sent as "unknown". The last value joins three sizes: 1000 expected, 400 received and
    // nothing joined gives "1000,400,0".
    context_.details->send(
        VDXMLRPCMethodDownloadFailureReport,
        {Platform::Value(game_->productID()), Platform::Value(game_->versionInt()),
         Platform::Value(file ? file->redirectedURL() : std::string()),
         Platform::Value(game_->isTaggedWithDemo() ? "1" : "0"),
         Platform::Value(error.code ? fmt::format("{}", error.code) : std::string("unknown")),
         Platform::Value(message.empty() ? std::string("unknown") : message),
         Platform::Value(fmt::format("{},{},{}", file ? file->bytesExpected() : 0,
                                     file ? file->bytesReceived() : 0, file ? file->joinedFileSize() : 0))});
}

void VDDownloadOperation::logMD5Failure(const VDChunkJoinResult &result)
{
    // The first checksum is preferred, and the alternative is used only when that one is empty.
    const std::string expected = !result.md5.empty() ? result.md5 : result.altMD5;
    // Written to the local log even when the report to the server is switched off below.
    VDLog(VDLogLevelError, "DLOperation: MD5 failure {}  {}  {}", VDOutside(expected), result.resultingHash,
          traceTitle_);
    if (context_.environment.defaults->boolForKey(VDDebugNoChecksumFailureReport) || !game_)
        return;
    const VDDownloadFile *file = downloadFile_.get();
    // The kernel's RST-limit messages have no log store to search on this platform.
    const bool hasManifest = file && file->hasMD5Data();
    // The joined size comes from the join result here, not from the file as in logDownloadFailure.
    // The order of the values has to be kept.
    context_.details->send(
        VDXMLRPCMethodChecksumFailureReport,
        {Platform::Value(game_->productID()), Platform::Value(game_->versionInt()),
         Platform::Value(file ? file->redirectedURL() : std::string()),
         Platform::Value(game_->isTaggedWithDemo() ? "1" : "0"), Platform::Value(expected),
         Platform::Value(result.resultingHash),
         Platform::Value(fmt::format("{},{},{}", file ? file->bytesExpected() : 0,
                                     file ? file->bytesReceived() : 0, result.joinedFileSize)),
         Platform::Value(fmt::format("0,0,0,{}", hasManifest ? "1" : "0")),
         Platform::Value(fmt::format("{},{}", result.err, result.lastReadChunk))});
}

// Progress text ---------------------------------------------------------------------------

std::string VDDownloadOperation::buildProgressText(const VDDownloadFile *file)
{
    // Emptied on each call, so a reading from an earlier text cannot hold the bar back once the
    // text shows no byte counts.
    bytesInProgressText_.reset();
    if (!game_)
        return text("Unknown");
    const std::string status = game_->status();
    if (status == VDStatusDownloadHandshake)
        return text("Contacting Server. Please wait…");
    if (status == VDStatusDownloadStart) {
        // The status can already be "start" while the connection is still being made, for example
        // right after a resume; there are no useful counts to show then.
        if (!file || file->isConnecting())
            return text("Contacting Server. Please wait…");
        double now = context_.environment.clock->monotonicSeconds();
        std::uint64_t progress = file->bytesProgress();
        std::int64_t expected = file->bytesExpected();
        // The last bytes always show: once they are in, no later reading may come for a while
        // (the disk may still be writing them).
        const bool allIn = expected > 0 && progress >= static_cast<std::uint64_t>(expected);
        // Within half a second of the last text the old one is returned. The exception works once:
        // if 98 of 100 bytes were shown and all 100 are in, the text is renewed immediately, and
        // from then on lastProgressBytes_ equals progress and the limit holds again.
        if (now - lastProgressTime_ < 0.5 && !(allIn && lastProgressBytes_ != progress)) {
            // Tells downloadProgress which count the old text shows. With no text built yet there
            // is no such count, and the bar uses the actual progress.
            if (!lastProgressText_.empty())
                bytesInProgressText_ = lastProgressBytes_;
            return lastProgressText_;
        }
        // Reading the speed needs a non-const file, although nothing else here changes it.
        auto *mutableFile = const_cast<VDDownloadFile *>(file);
        // Never below zero: an unknown size, or more bytes than expected, gives 0 instead of a
        // huge unsigned number.
        std::uint64_t left = expected > 0 && static_cast<std::uint64_t>(expected) > progress
                                 ? static_cast<std::uint64_t>(expected) - progress
                                 : 0;
        lastProgressText_ =
            fill("%@ of %@ downloaded - %@",
                 {byteCount(progress), byteCount(expected > 0 ? static_cast<std::uint64_t>(expected) : 0),
                  timeRemaining(left, mutableFile->speedInBytesPerSecond())});
        lastProgressTime_ = now;
        lastProgressBytes_ = progress;
        bytesInProgressText_ = progress;
        return lastProgressText_;
    }
    if (status == VDStatusDownloadVerify)
        return text("Validating");
    if (status == VDStatusDownloadFail)
        return text("Failed");
    if (status == VDStatusDownloadStop)
        return text("Paused");
    // Reached with a status not handled above, such as the finished one. A negative expected size
    // is shown as 0, because the conversion to unsigned would turn it into a huge number.
    if (file && file->bytesProgress() > 0)
        return fill(
            "%@ of %@ downloaded",
            {byteCount(file->bytesProgress()),
             byteCount(static_cast<std::uint64_t>(std::max<std::int64_t>(file->bytesExpected(), 0)))});
    return text("Queued");
}

} // namespace Downloads
