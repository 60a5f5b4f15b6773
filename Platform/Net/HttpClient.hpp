#pragma once
// HTTP requests on libcurl's multi interface. One background thread runs every transfer of
// the client; requests may be submitted and cancelled from any thread. Completions reach the
// main thread unless a request asks for the network thread.

#include "Platform/Net/CookieJar.hpp"
#include "Platform/Net/HttpRequest.hpp"
#include "Platform/Net/HttpResponse.hpp"
#include "Platform/Net/HttpTask.hpp"
#include "Platform/Net/HttpTaskHandlers.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef void CURLM;

namespace Platform {

class HttpTransfer;

class HttpClient {
  public:
    struct Configuration {
        // Sent by requests that name no user agent of their own.
        std::string userAgent = "Orvelle (Linux)";
        // Null: the process's shared jar.
        std::shared_ptr<CookieJar> cookieJar;
    };

    HttpClient();
    explicit HttpClient(Configuration configuration);
    // Cancels what is still queued or running; each of those completes with Cancelled.
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Queues the request and returns at once.
    std::shared_ptr<HttpTask> start(const HttpRequest &request, HttpTaskHandlers handlers = {});

    // Runs the request and waits for its end; for worker threads. Throws std::logic_error on
    // the main thread (it would stall the UI) and on the network thread (it would deadlock).
    // The handlers' onComplete, when given, runs on the network thread before this returns.
    HttpResult performSync(const HttpRequest &request, HttpTaskHandlers handlers = {});

    // Tasks not yet finished nor cancelled that were asked for, or now answer, this URL.
    std::size_t countTasks(const std::string &url) const;
    void cancelTasks(const std::string &url);
    void cancelAll();

    const std::shared_ptr<CookieJar> &cookieJar() const { return cookieJar_; }

  private:
    struct Waker;

    void run();
    void admitPending(bool stopping);
    void removeCancelled();
    void collectFinished();
    void complete(const std::shared_ptr<HttpTransfer> &transfer, HttpResult result);

    // A request handed over by start(): its transfer is made on the network thread, so that
    // a caller starting many (the main thread, a library's pictures) pays only for the queue.
    struct PendingStart {
        HttpRequest request;
        HttpTaskHandlers handlers;
        std::shared_ptr<HttpTask> task;
    };

    Configuration configuration_;
    std::shared_ptr<CookieJar> cookieJar_;
    CURLM *multi_ = nullptr;
    std::shared_ptr<Waker> waker_;
    std::atomic<std::uint64_t> nextIdentifier_{1};

    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::vector<PendingStart> pending_;
    std::vector<std::shared_ptr<HttpTask>> live_;

    // Network thread only.
    std::map<void *, std::shared_ptr<HttpTransfer>> active_;
    std::thread thread_;
};

} // namespace Platform
