/*
 * Runs the start-up load as a small state machine: Idle, Connecting, Complete. Each try arms a
 * timer and starts a load; a time-out or a reported failure leads to the retry step, which starts
 * the next try or gives up. Finishing, cancelling, giving up and skipping all end in one
 * completion step that stops what still runs and then notifies the owner. The event handlers check
 * for Connecting first, so late events from the view change nothing.
 */
#include "Client/App/VDXStartupConnection.hpp"

#include "Client/Foundation/VDLog.hpp"

VDXStartupConnection::VDXStartupConnection(Configuration configuration)
    : configuration_(std::move(configuration))
{
}

VDXStartupConnection::~VDXStartupConnection()
{
    // The timer actions capture this object, so they must not outlive it.
    cancelTimers();
}

void VDXStartupConnection::doXStartup()
{
    // Nothing returns a finished connection to Idle, so a call after completion is ignored like
    // one during a run.
    if (state_ != State::Idle)
        return;
    VDLog(VDLogLevelInfo, "Beginning XStartup...");
    state_ = State::Connecting;
    if (configuration_.skip) {
        // A skipped start leaves a successful result in the launch headers, as nothing will be
        // loaded to supply one.
        VDLaunchHeaders() =
            VDLaunchHeadersRecord{VDResponseHeaders{{}, {{"X-OVLCLIENT-RESULT", "1"}}}, std::nullopt};
        completeXStartup();
        return;
    }
    if (configuration_.setCustomUserAgent && configuration_.longUserAgent)
        configuration_.setCustomUserAgent(configuration_.longUserAgent());
    retryCount_ = kTries;
    tryToConnectToServer();
    // The load may already have finished or failed for good inside the call above; then no window
    // timer is wanted.
    if (state_ == State::Connecting && configuration_.schedule)
        windowTimer_ = configuration_.schedule(configuration_.windowDelay, [this] {
            windowTimer_ = nullptr;
            if (state_ == State::Connecting && configuration_.showWindow)
                configuration_.showWindow();
        });
}

void VDXStartupConnection::tryToConnectToServer()
{
    // Taken before the count drops: with 5 tries left it is 15 + (5 - 5) * 5 = 15 s, with 1 left
    // 15 + (5 - 1) * 5 = 35 s.
    const double timeout = timeoutForTry(retryCount_);
    --retryCount_;
    // Armed before the load starts, so that a load failing at once finds its own timer to cancel.
    if (configuration_.schedule)
        tryTimer_ = configuration_.schedule(timeout, [this] {
            // The timer has fired, so its cancel call is dropped before anything could use it.
            tryTimer_ = nullptr;
            timedOut();
        });
    if (configuration_.load)
        configuration_.load(configuration_.startupURL ? configuration_.startupURL() : std::string());
}

void VDXStartupConnection::timedOut()
{
    if (state_ != State::Connecting)
        return;
    // Leave Connecting while stopping, so the stop's own failure is not a second try.
    state_ = State::Idle;
    if (configuration_.stopLoading)
        configuration_.stopLoading();
    state_ = State::Connecting;
    retry(Platform::Error{"VDXStartupConnection", -1001, "The request timed out.", {}});
}

Platform::WebResponsePolicy VDXStartupConnection::decideResponse(const Platform::WebResponse &response)
{
    if (state_ != State::Connecting)
        return Platform::WebResponsePolicy::Use;
    // Headers are kept only when the action is exactly "applaunch"; other responses leave the
    // saved ones alone. The load is let through either way.
    if (const auto headers = HTTPURLResponseExtended::allHeaderFieldsClean(response);
        headers && headers->value("X-OVLCLIENT-ACTION") == std::optional<std::string>("applaunch"))
        VDLaunchHeaders() = VDLaunchHeadersRecord{*headers, std::nullopt};
    if (configuration_.syncCookies)
        configuration_.syncCookies();
    return Platform::WebResponsePolicy::Use;
}

void VDXStartupConnection::didFinish()
{
    if (state_ != State::Connecting)
        return;
    VDLog(VDLogLevelInfo, "XStartup success");
    completeXStartup();
}

void VDXStartupConnection::didFail(const Platform::Error &error, bool cancelled)
{
    if (state_ != State::Connecting || cancelled)
        return;
    // The next try overwrites tryTimer_, so the old timer has to be cancelled first or it would
    // later cut that try short.
    if (tryTimer_) {
        tryTimer_();
        tryTimer_ = nullptr;
    }
    retry(error);
}

void VDXStartupConnection::retry(const std::optional<Platform::Error> &error)
{
    if (error)
        VDLog(VDLogLevelError, "XStartup failure: domain = {} code = {}", error->domain, error->code);
    else
        VDLog(VDLogLevelError, "XStartup fail");
    // The count fell when each try began, so it is 0 once the fifth has failed.
    if (retryCount_ < 1) {
        if (error) {
            // Headers already saved are kept and gain the error; without any, a record with result
            // "0" is made to carry it.
            auto &saved = VDLaunchHeaders();
            if (saved)
                saved->error = *error;
            else
                saved = VDLaunchHeadersRecord{VDResponseHeaders{{}, {{"X-OVLCLIENT-RESULT", "0"}}}, *error};
        }
        completeXStartup();
        return;
    }
    VDLog(VDLogLevelError, "Retrying... ({} tries remaining)", retryCount_);
    tryToConnectToServer();
}

void VDXStartupConnection::onXStartupCancel()
{
    if (state_ != State::Connecting)
        return;
    VDLog(VDLogLevelInfo, "XStartup cancel");
    completeXStartup();
}

void VDXStartupConnection::cancelTimers()
{
    if (tryTimer_)
        tryTimer_();
    if (windowTimer_)
        windowTimer_();
    tryTimer_ = nullptr;
    windowTimer_ = nullptr;
}

void VDXStartupConnection::completeXStartup()
{
    VDLog(VDLogLevelInfo, "XStartup complete");
    // Complete before stopping: the stop reports a failed load, which must not retry.
    state_ = State::Complete;
    // A pending window timer goes too, so the window cannot open after completion.
    cancelTimers();
    if (configuration_.stopLoading)
        configuration_.stopLoading();
    if (configuration_.setCustomUserAgent)
        configuration_.setCustomUserAgent({});
    retryCount_ = 0;
    if (configuration_.stopIndicator)
        configuration_.stopIndicator();
    // Comes last, so the owner is told when the timers are gone, the load is stopped and the state
    // is final.
    if (configuration_.completed)
        configuration_.completed();
}
