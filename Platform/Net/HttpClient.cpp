/*
 * Runs HTTP transfers on one network thread per client, around a libcurl multi handle. start()
 * queues a request and wakes the thread; run() then admits it, drives it and passes it to
 * complete(), which delivers the result on the network thread or the main queue. active_ is
 * touched on the network thread alone, while pending_, live_ and stopping_ are shared under
 * mutex_. Cancelling marks the task, and the loop drops marked transfers on its next pass.
 */
#include "Platform/Net/HttpClient.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Net/CurlGlobal.hpp"
#include "Platform/Net/HttpTransfer.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <curl/curl.h>
#include <future>
#include <limits>
#include <stdexcept>

namespace Platform {

// Wakes the network thread; outlives the client for tasks cancelled after it is gone.
struct HttpClient::Waker {
    std::mutex mutex;
    CURLM *multi = nullptr;

    void wake()
    {
        std::lock_guard lock(mutex);
        // curl_multi_wakeup may be called from another thread while the multi handle is in use,
        // unlike the rest of that interface; multi is null once the client is going away.
        if (multi)
            curl_multi_wakeup(multi);
    }
};

HttpClient::HttpClient() : HttpClient(Configuration{}) {}

HttpClient::HttpClient(Configuration configuration)
    : configuration_(std::move(configuration)),
      cookieJar_(configuration_.cookieJar ? configuration_.cookieJar : CookieJar::shared())
{
    CurlGlobal::ensureInitialised();
    multi_ = curl_multi_init();
    waker_ = std::make_shared<Waker>();
    waker_->multi = multi_;
    // Started last, because run() uses the members set up above at once.
    thread_ = std::thread([this] { run(); });
}

HttpClient::~HttpClient()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    waker_->wake();
    thread_.join();
    {
        // A task being cancelled may hold the waker right now. Taking its mutex waits for a
        // wake-up in progress, and the null turns later ones into nothing, so none reaches the
        // handle freed next.
        std::lock_guard lock(waker_->mutex);
        waker_->multi = nullptr;
    }
    curl_multi_cleanup(multi_);
}

std::shared_ptr<HttpTask> HttpClient::start(const HttpRequest &request, HttpTaskHandlers handlers)
{
    std::weak_ptr<Waker> waker = waker_;
    auto task = std::make_shared<HttpTask>(nextIdentifier_++, request.url, [waker] {
        if (auto strong = waker.lock())
            strong->wake();
    });
    bool firstWaiting;
    {
        std::lock_guard lock(mutex_);
        // libcurl remembers a wake-up sent while the thread is not polling, so one is enough until
        // admitPending empties the queue.
        firstWaiting = pending_.empty();
        pending_.push_back({request, std::move(handlers), task});
        live_.push_back(task);
    }
    // Requests queued behind another are admitted with it: one wake-up for the lot.
    if (firstWaiting)
        waker_->wake();
    return task;
}

HttpResult HttpClient::performSync(const HttpRequest &request, HttpTaskHandlers handlers)
{
    if (MainQueue::isMainThread())
        throw std::logic_error("HttpClient::performSync called on the main thread");
    // The network thread would wait here for a result that only it can produce.
    if (std::this_thread::get_id() == thread_.get_id())
        throw std::logic_error("HttpClient::performSync called on the network thread");
    auto promise = std::make_shared<std::promise<HttpResult>>();
    auto future = promise->get_future();
    // Completing on the network thread keeps the wait independent of the main queue. The caller's
    // own onComplete therefore runs there too, before performSync returns.
    handlers.completionThread = CompletionThread::Network;
    handlers.onComplete = [promise,
                           callerCompletion = std::move(handlers.onComplete)](const HttpResult &result) {
        if (callerCompletion)
            callerCompletion(result);
        promise->set_value(result);
    };
    start(request, std::move(handlers));
    return future.get();
}

std::size_t HttpClient::countTasks(const std::string &url) const
{
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto &task : live_)
        if (!task->isCancelled() && task->matchesUrl(url))
            ++count;
    return count;
}

void HttpClient::cancelTasks(const std::string &url)
{
    std::vector<std::shared_ptr<HttpTask>> matching;
    {
        // Collects under the lock and cancels after releasing it, so mutex_ is not held while
        // cancel() runs; the shared pointers keep the tasks alive meanwhile.
        std::lock_guard lock(mutex_);
        for (const auto &task : live_)
            if (task->matchesUrl(url))
                matching.push_back(task);
    }
    for (const auto &task : matching)
        task->cancel();
}

void HttpClient::cancelAll()
{
    std::vector<std::shared_ptr<HttpTask>> all;
    {
        std::lock_guard lock(mutex_);
        all = live_;
    }
    for (const auto &task : all)
        task->cancel();
}

void HttpClient::run()
{
    useAlternateSignalStack();
    for (;;) {
        bool stopping;
        {
            std::lock_guard lock(mutex_);
            stopping = stopping_;
        }
        // Runs even when stopping, so requests still queued are completed as cancelled and a
        // waiting performSync gets its answer.
        admitPending(stopping);
        if (stopping) {
            // Walks a copy, as erasing from active_ inside the loop would invalidate its iterator;
            // the copy also keeps each transfer alive through complete().
            for (auto &[easy, transfer] : std::map(active_)) {
                curl_multi_remove_handle(multi_, easy);
                active_.erase(easy);
                complete(transfer, transfer->finishCancelled());
            }
            return;
        }
        removeCancelled();
        int running = 0;
        curl_multi_perform(multi_, &running);
        collectFinished();
        // Idle, it sleeps until woken (a request started or cancelled, the client going): a
        // look every second woke each client's thread for as long as the program ran.
        curl_multi_poll(multi_, nullptr, 0, active_.empty() ? std::numeric_limits<int>::max() : 1000, nullptr);
    }
}

void HttpClient::admitPending(bool stopping)
{
    std::vector<PendingStart> incoming;
    {
        std::lock_guard lock(mutex_);
        incoming.swap(pending_);
    }
    for (auto &start : incoming) {
        auto transfer = std::make_shared<HttpTransfer>(start.request, std::move(start.handlers),
                                                       std::move(start.task), *cookieJar_, configuration_.userAgent);
        if (stopping || transfer->task()->isCancelled()) {
            complete(transfer, transfer->finishCancelled());
            continue;
        }
        curl_multi_add_handle(multi_, transfer->easy());
        // Holds the transfer while multi_ works on its handle; the handle as key lets
        // collectFinished find the transfer from libcurl's message.
        active_[transfer->easy()] = transfer;
    }
}

void HttpClient::removeCancelled()
{
    for (auto it = active_.begin(); it != active_.end();) {
        auto transfer = it->second;
        if (!transfer->task()->isCancelled()) {
            ++it;
            continue;
        }
        curl_multi_remove_handle(multi_, transfer->easy());
        it = active_.erase(it);
        complete(transfer, transfer->finishCancelled());
    }
}

void HttpClient::collectFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto found = active_.find(message->easy_handle);
        if (found == active_.end())
            continue;
        auto transfer = found->second;
        // Read before the handle is removed, since removal invalidates the message.
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(multi_, transfer->easy());
        active_.erase(found);
        complete(transfer, transfer->finish(code));
    }
}

void HttpClient::complete(const std::shared_ptr<HttpTransfer> &transfer, HttpResult result)
{
    const auto &task = transfer->task();
    {
        // The task leaves live_ before its handler runs, so a handler that calls countTasks no
        // longer finds it, and the lock is free again by then.
        std::lock_guard lock(mutex_);
        std::erase(live_, task);
    }
    task->markFinished();
    const HttpTaskHandlers &handlers = transfer->handlers();
    if (!handlers.onComplete)
        return;
    if (handlers.completionThread == CompletionThread::Network) {
        // Runs inside the transfer loop, so a slow handler holds up the client's other transfers.
        handlers.onComplete(result);
        return;
    }
    auto shared = std::make_shared<HttpResult>(std::move(result));
    // Captures the handler by copy, because the transfer that owns it may be gone when the main
    // queue gets here.
    MainQueue::async([onComplete = handlers.onComplete, shared] { onComplete(*shared); });
}

} // namespace Platform
