#pragma once
// The start-up connection: loads the store's "applaunch" client-action page in the store
// web view, up to five tries with time-outs of 15, 20, 25, 30 and 35 s (WebKit has no
// request time-out: a timer stops the load and counts a failed try), keeps the answer's
// headers as the launch headers, and completes exactly once: on a finished page, on Cancel,
// after the fifth failure, or at once when skipped. The window shows only when the
// connection still runs after 3 s. Display-free: the view, the timers and the window are
// given to it. Main thread.

#include "Client/MainWindow/VDLaunchHeaders.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Web/WebResponse.hpp"

#include <cstdint>
#include <functional>
#include <string>

inline constexpr const char *VDXStartupCompleteNotification = "VDXStartupComplete";

class VDXStartupConnection {
  public:
    // Runs the action after the delay; the answer cancels it.
    using Cancel = std::function<void()>;
    using Scheduler = std::function<Cancel(double seconds, std::function<void()> action)>;

    struct Configuration {
        std::function<void(const std::string &url)> load;
        std::function<void()> stopLoading;
        // The empty text gives the view its own agent back.
        std::function<void(const std::string &agent)> setCustomUserAgent;
        std::function<std::string()> longUserAgent;
        std::function<std::string()> startupURL;
        Scheduler schedule;
        std::function<void()> showWindow;
        std::function<void()> stopIndicator;
        std::function<void()> syncCookies;
        // Posts "VDXStartupComplete".
        std::function<void()> completed;
        bool skip = false;
        double windowDelay = 3.0;
    };

    static constexpr int kTries = 5;

    explicit VDXStartupConnection(Configuration configuration);
    ~VDXStartupConnection();

    void doXStartup();
    void onXStartupCancel();

    // The web view's events while the connection runs; ignored afterwards.
    Platform::WebResponsePolicy decideResponse(const Platform::WebResponse &response);
    void didFinish();
    // `cancelled`: the load was stopped or replaced (by this connection), not a failure.
    void didFail(const Platform::Error &error, bool cancelled);

    bool isRunning() const { return state_ == State::Connecting; }
    std::int64_t retryCount() const { return retryCount_; }
    static double timeoutForTry(std::int64_t retriesLeft)
    {
        return 15.0 + double(float(kTries - retriesLeft) * 5.0f);
    }

  private:
    enum class State { Idle, Connecting, Complete };

    void tryToConnectToServer();
    void retry(const std::optional<Platform::Error> &error);
    void timedOut();
    void completeXStartup();
    void cancelTimers();

    Configuration configuration_;
    State state_ = State::Idle;
    std::int64_t retryCount_ = 0;
    Cancel tryTimer_;
    Cancel windowTimer_;
};
