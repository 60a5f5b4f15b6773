#include "Platform/UI/ImageDownloader.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/OperationQueue.hpp"
#include "Platform/Core/UserMotion.hpp"
#include "Platform/Net/HttpError.hpp"
#include "Platform/UI/PictureDecoder.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <utility>

namespace Platform {

namespace {

bool isWebURL(const std::string &url)
{
    const auto colon = url.find("://");
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return (scheme == "http" || scheme == "https") && url.size() > colon + 3;
}

Error downloaderError(ImageDownloaderError::Code code, std::string message, const std::string &url)
{
    return Error{ImageDownloaderError::domain, code, std::move(message), {{"url", Value(url)}}};
}

} // namespace

ImageDownloader &ImageDownloader::defaultInstance()
{
    static ImageDownloader instance;
    static const bool endsWithProcess = (instance.leavesQueueToProcessEnd_ = true);
    (void)endsWithProcess;
    return instance;
}

ImageDownloader::ImageDownloader(std::shared_ptr<HttpClient> client)
    : client_(client ? std::move(client) : std::make_shared<HttpClient>())
{
}

ImageDownloader::~ImageDownloader()
{
    *alive_ = false;
    std::lock_guard lock(mutex_);
    for (const auto &started : started_)
        if (const auto task = started.lock())
            task->cancel();
    if (leavesQueueToProcessEnd_) {
        struct Left {
            decltype(fetches_) fetches;
            decltype(waitingToStart_) waiting;
            decltype(queued_) queued;
            decltype(first_) first;
        };
        static const auto *left =
            new Left{std::move(fetches_), std::move(waitingToStart_), std::move(queued_), std::move(first_)};
        (void)left;
    }
    fetches_.clear();
}

std::shared_ptr<ImageDownloadReceipt> ImageDownloader::downloadImage(const HttpRequest &request,
                                                                     const std::string &receiptID, Success success,
                                                                     Failure failure)
{
    auto receipt = std::make_shared<ImageDownloadReceipt>(ImageDownloadReceipt{receiptID, request});
    const std::string &url = request.url;

    if (!isWebURL(url)) {
        MainQueue::async([request, failure, error = downloaderError(ImageDownloaderError::UnsupportedURL,
                                                                    "Only http and https images are fetched.", url)] {
            if (failure)
                failure(request, nullptr, error);
        });
        return receipt;
    }
    {
        std::lock_guard lock(mutex_);
        if (refused_.count(url)) {
            MainQueue::async([request, failure, error = downloaderError(ImageDownloaderError::Undecodable,
                                                                        "The picture was refused before.", url)] {
                if (failure)
                    failure(request, nullptr, error);
            });
            return receipt;
        }
    }
    if (auto cached = cache_.imageForURL(url)) {
        MainQueue::async([request, success, cached] {
            if (success)
                success(request, nullptr, cached);
        });
        return receipt;
    }

    std::lock_guard lock(mutex_);
    auto &fetch = fetches_[url];
    if (fetch) {
        fetch->waiters.push_back({receiptID, std::move(success), std::move(failure)});
        return receipt;
    }
    // Not make_shared: a waiting entry that outlives its fetch keeps only the control block.
    fetch = std::shared_ptr<Fetch>(new Fetch);
    fetch->request = request;
    fetch->waiters.push_back({receiptID, std::move(success), std::move(failure)});
    waitingToStart_.push_back(fetch);
    if (waitingToStart_.size() == 1)
        MainQueue::async([this, alive = alive_] {
            if (*alive)
                startWaitingFetches();
        });
    return receipt;
}

void ImageDownloader::startWaitingFetches()
{
    std::lock_guard lock(mutex_);
    for (auto &fetch : waitingToStart_)
        queued_.push_back(std::move(fetch));
    waitingToStart_.clear();
    startQueuedLocked();
}

void ImageDownloader::startQueuedLocked()
{
    // While a view moves, the rows in sight change from frame to frame: fewer of their pictures
    // at once, as each one's end takes a moment of the main thread between the frames.
    const bool moving = UserMotion::moving();
    const std::size_t limit = moving ? maxTransfersWhileMoving : maxTransfers;
    if (moving && running_ >= limit && running_ < maxTransfers && (!first_.empty() || !queued_.empty()))
        resumeWhenStill();
    const auto now = std::chrono::steady_clock::now();
    while (running_ < limit && (!first_.empty() || !queued_.empty())) {
        // Pictures asked for ahead of need wait while a view moves: their ends would take the
        // frames' time. Those of rows in sight go on.
        if (first_.empty() && UserMotion::yielding()) {
            resumeAfterYield();
            return;
        }
        auto &from = first_.empty() ? queued_ : first_;
        auto fetch = from.front().lock();
        // Every waiter gave up, or a later fetch of the URL replaced this one.
        const auto it = fetch && !fetch->task ? fetches_.find(fetch->request.url) : fetches_.end();
        if (it == fetches_.end() || it->second != fetch) {
            from.pop_front();
            continue;
        }
        // A fast scroll shows a row for a frame or two: its picture starts once asked for a
        // moment, so the rows flown past cost the store, the network and the decoders nothing.
        if (moving && now < fetch->askedAt + settleWhileMoving_) {
            resumeWhenSettled(fetch->askedAt + settleWhileMoving_);
            resumeWhenStill();
            return;
        }
        from.pop_front();
        startLocked(fetch);
    }
}

void ImageDownloader::startLocked(const std::shared_ptr<Fetch> &fetch)
{
    ++running_;
    fetch->task = startTransfer(fetch);
    std::erase_if(started_, [](const std::weak_ptr<HttpTask> &task) { return task.expired(); });
    started_.push_back(fetch->task);
}

void ImageDownloader::resumeAfterYield()
{
    resumeLater(resumeQueued_, &UserMotion::afterYield);
}

void ImageDownloader::resumeWhenStill()
{
    resumeLater(stillResumeQueued_, &UserMotion::whenStill);
}

void ImageDownloader::resumeWhenSettled(std::chrono::steady_clock::time_point at)
{
    // One wait at a time, unless this one ends sooner.
    if (settledResumeAt_ && *settledResumeAt_ <= at)
        return;
    settledResumeAt_ = at;
    const double seconds = std::chrono::duration<double>(at - std::chrono::steady_clock::now()).count();
    MainQueue::after(std::max(seconds, 0.001), [this, alive = alive_, at] {
        if (!*alive)
            return;
        std::lock_guard lock(mutex_);
        if (settledResumeAt_ == at)
            settledResumeAt_.reset();
        startQueuedLocked();
    });
}

void ImageDownloader::resumeLater(bool &queued, void (*when)(std::function<void()>))
{
    if (std::exchange(queued, true))
        return;
    MainQueue::async([this, alive = alive_, &queued, when] {
        if (!*alive)
            return;
        when([this, alive, &queued] {
            if (!*alive)
                return;
            std::lock_guard lock(mutex_);
            queued = false;
            startQueuedLocked();
        });
    });
}

std::shared_ptr<HttpTask> ImageDownloader::startTransfer(const std::shared_ptr<Fetch> &fetch)
{
    HttpTaskHandlers handlers;
    handlers.completionThread = CompletionThread::Network;
    // The body is kept here, up to the decoder's limit: a larger one is no picture it takes.
    struct Body {
        std::string bytes;
        bool cutOff = false;
    };
    auto body = std::make_shared<Body>();
    handlers.onData = [body](std::string_view bytes) {
        if (body->bytes.size() + bytes.size() > PictureLimits{}.maximumBytes) {
            body->cutOff = true;
            return false;
        }
        body->bytes.append(bytes);
        return true;
    };
    // Checked and decoded on a worker; the callbacks run on the main thread. The transfer keeps
    // its place among those running until then, so that no more bodies wait than transfers run.
    handlers.onComplete = [this, alive = alive_, ended = ended_, weakFetch = std::weak_ptr<Fetch>(fetch), body,
                           url = fetch->request.url](const HttpResult &result) {
        decodeQueue().addOperation([this, alive, ended, weakFetch, body, url, result] {
            Outcome outcome = decodeResult(result, url, body->bytes, body->cutOff);
            body->bytes = {};
            bool firstEnded;
            {
                std::lock_guard lock(ended->mutex);
                firstEnded = ended->ends.empty();
                ended->ends.push_back({weakFetch, std::move(outcome)});
            }
            if (!firstEnded)
                return;
            auto take = [this, alive] {
                if (*alive)
                    takeEnded();
            };
            // A moving view's rows end their fetches in bursts: behind its frames. A view at rest
            // takes them before a frame that is due, so their textures are made beside it.
            if (UserMotion::moving())
                MainQueue::asyncWhenIdle(std::move(take));
            else
                MainQueue::async(std::move(take));
        });
    };
    return client_->start(fetch->request, std::move(handlers));
}

OperationQueue &ImageDownloader::decodeQueue()
{
    static auto *queue = [] {
        auto *made = new OperationQueue("pictureDecodes"); // left to the process at its end
        made->setMaxConcurrentOperationCount(int(maxTransfers));
        made->setBatchWork(true);
        return made;
    }();
    return *queue;
}

void ImageDownloader::takeEnded()
{
    constexpr auto budget = std::chrono::milliseconds(2);
    const auto until = std::chrono::steady_clock::now() + budget;
    for (bool first = true;; first = false) {
        Ended ended;
        {
            std::lock_guard lock(ended_->mutex);
            if (ended_->ends.empty())
                return;
            if (!first && std::chrono::steady_clock::now() >= until) {
                // The rest after the main loop's next turn, which draws a frame that is due.
                MainQueue::asyncWhenIdle([this, alive = alive_] {
                    if (*alive)
                        takeEnded();
                });
                return;
            }
            ended = std::move(ended_->ends.front());
            ended_->ends.pop_front();
        }
        {
            // Every started transfer ends here once, also a cancelled one: its place goes on.
            std::lock_guard lock(mutex_);
            --running_;
            startQueuedLocked();
        }
        if (auto fetch = ended.fetch.lock())
            finish(fetch, ended.outcome);
    }
}

ImageDownloader::Outcome ImageDownloader::decodeResult(const HttpResult &result, const std::string &url,
                                                       const std::string &body, bool cutOff)
{
    Outcome outcome{result, nullptr};
    if (!result.ok() && !cutOff)
        return outcome;
    const auto &response = result.response;
    if (!response.isSuccessStatus()) {
        outcome.result.error = downloaderError(ImageDownloaderError::BadStatus,
                                               "The server answered with status " +
                                                   std::to_string(response.statusCode) + ".",
                                               response.url);
        return outcome;
    }
    if (cutOff) {
        logPictureRefusal(url, PictureRefusal::TooManyBytes);
        outcome.refused = true;
        outcome.result.error = downloaderError(ImageDownloaderError::Undecodable,
                                               "The server's answer is larger than any picture taken.", url);
        return outcome;
    }
    outcome.image = Image::decode(body, url);
    if (!outcome.image) {
        outcome.refused = true;
        outcome.result.error =
            downloaderError(ImageDownloaderError::Undecodable, "The server's answer is not an image.", response.url);
    }
    return outcome;
}

void ImageDownloader::finish(const std::shared_ptr<Fetch> &fetch, const Outcome &outcome)
{
    std::vector<Waiter> waiters;
    {
        std::lock_guard lock(mutex_);
        auto it = fetches_.find(fetch->request.url);
        // A fetch every waiter gave up on was already taken out.
        if (it == fetches_.end() || it->second != fetch)
            return;
        waiters = std::move(fetch->waiters);
        fetches_.erase(it);
        if (outcome.refused)
            refused_.insert(fetch->request.url);
    }
    if (outcome.image)
        cache_.addImage(outcome.image, fetch->request.url);
    for (const auto &waiter : waiters) {
        if (outcome.image) {
            if (waiter.success)
                waiter.success(fetch->request, &outcome.result.response, outcome.image);
        } else if (waiter.failure) {
            waiter.failure(fetch->request, &outcome.result.response, *outcome.result.error);
        }
    }
}

void ImageDownloader::cancelTask(const ImageDownloadReceipt &receipt)
{
    std::shared_ptr<HttpTask> toCancel;
    {
        std::lock_guard lock(mutex_);
        auto it = fetches_.find(receipt.request.url);
        if (it == fetches_.end())
            return;
        auto &waiters = it->second->waiters;
        std::erase_if(waiters, [&](const Waiter &waiter) { return waiter.receiptID == receipt.receiptID; });
        if (!waiters.empty())
            return;
        toCancel = it->second->task;
        fetches_.erase(it);
    }
    if (toCancel)
        toCancel->cancel();
}

void ImageDownloader::fetchFirst(const std::string &url, bool inSightNow)
{
    std::lock_guard lock(mutex_);
    const auto it = fetches_.find(url);
    if (it == fetches_.end() || it->second->task)
        return;
    // Its place in the order asked for stays: started from here, it is passed over there.
    // In sight now, it goes past the bound (which holds the others back a while longer), up to
    // a second bound that keeps a run of keys from starting transfers without end.
    if (inSightNow && running_ < maxTransfersInSight)
        startLocked(it->second);
    else if (inSightNow)
        first_.push_front(it->second);
    else
        first_.push_back(it->second);
    startQueuedLocked();
}

void ImageDownloader::setSettleWhileMoving(std::chrono::milliseconds settle)
{
    std::lock_guard lock(mutex_);
    settleWhileMoving_ = settle;
}

std::size_t ImageDownloader::activeTransferCount() const
{
    std::lock_guard lock(mutex_);
    return fetches_.size();
}

} // namespace Platform
