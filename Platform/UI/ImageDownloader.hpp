#pragma once
// Fetches images over HTTP(S), checks and decodes them on workers of their own (never on the
// network thread, where every other transfer goes on) and hands them to callbacks on the main
// thread. Bodies past the decoder's byte limit are cut off; an address whose
// picture was refused answers the same at once for the rest of the process, without another
// transfer (or another line in the log). Every download is started with a receipt identifier the caller makes
// and answers a receipt that cancels only that caller's interest. Callers that ask for a URL
// already being fetched share the one transfer; finished images go to the in-memory cache.

#include "Platform/Core/Error.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/ImageCache.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Platform {

class OperationQueue;

namespace ImageDownloaderError {
inline const std::string domain = "ImageDownloader";
enum Code : std::int64_t {
    UnsupportedURL = 1, // not an http or https URL
    BadStatus = 2,      // the server answered with a status outside 200-299
    Undecodable = 3,    // the body is no picture the bounded decoder takes (PictureDecoder.hpp)
};
} // namespace ImageDownloaderError

struct ImageDownloadReceipt {
    std::string receiptID;
    HttpRequest request;
};

class ImageDownloader {
  public:
    // response: nullptr when the image came from the cache.
    using Success = std::function<void(const HttpRequest &, const HttpResponse *, const ImageRef &)>;
    using Failure = std::function<void(const HttpRequest &, const HttpResponse *, const Error &)>;

    // The process-wide instance, with a client of its own.
    static ImageDownloader &defaultInstance();

    explicit ImageDownloader(std::shared_ptr<HttpClient> client = nullptr);
    ~ImageDownloader();
    ImageDownloader(const ImageDownloader &) = delete;
    ImageDownloader &operator=(const ImageDownloader &) = delete;

    ImageCache &imageCache() { return cache_; }

    // Always answers later, on the main thread, also from the cache or for a refused URL.
    // The transfer itself starts on the next turn of the main loop.
    std::shared_ptr<ImageDownloadReceipt> downloadImage(const HttpRequest &request, const std::string &receiptID,
                                                        Success success, Failure failure);
    // The receipt's callbacks will not run; the transfer stops when no one else waits for it.
    void cancelTask(const ImageDownloadReceipt &receipt);
    // The fetch of that address, when it waits to start, starts before every other one that
    // waits: a picture a view shows now goes before those asked for ahead of need.
    // inSightNow: it starts at once past maxTransfers, up to twice as many (the rows a click or
    // a key brings into sight go before those the view showed until then, all at once).
    void fetchFirst(const std::string &url, bool inSightNow = false);

    // Transfers under way (for tests and diagnostics).
    std::size_t activeTransferCount() const;

    // While a view moves, how long a picture is asked for before its transfer starts: a row
    // a fast scroll shows for a frame or two is gone before then, and its picture never
    // travels. For tests.
    void setSettleWhileMoving(std::chrono::milliseconds settle);
    static constexpr std::chrono::milliseconds defaultSettleWhileMoving{40};

  private:
    struct Waiter {
        std::string receiptID;
        Success success;
        Failure failure;
    };
    struct Fetch {
        HttpRequest request;
        std::shared_ptr<HttpTask> task;
        std::vector<Waiter> waiters;
        std::chrono::steady_clock::time_point askedAt = std::chrono::steady_clock::now();
    };
    struct Outcome {
        HttpResult result;
        ImageRef image;
        bool refused = false; // the body is no picture the decoder takes
    };

    struct Ended {
        std::weak_ptr<Fetch> fetch;
        Outcome outcome;
    };
    // Ends on their way to the main thread, in the order they came: a burst of them, taken
    // in one go between two frames, would hold back the second. Shared with the
    // network thread's callbacks, which may still run while this downloader goes away.
    struct EndedQueue {
        std::mutex mutex;
        std::deque<Ended> ends;
    };
    void finish(const std::shared_ptr<Fetch> &fetch, const Outcome &outcome);
    // Hands the ended transfers to their waiters, a couple of milliseconds' worth at a time.
    void takeEnded();
    // Queues the transfers asked for since the last turn of the main loop and starts some.
    void startWaitingFetches();
    // Starts queued fetches while fewer than maxTransfers run; caller holds mutex_.
    void startQueuedLocked();
    // Starts the fetch's transfer; caller holds mutex_.
    void startLocked(const std::shared_ptr<Fetch> &fetch);
    // Starts the queued fetches again once no view moves; caller holds mutex_.
    void resumeAfterYield();
    // Starts the rest of maxTransfers once no view moves; caller holds mutex_.
    void resumeWhenStill();
    // Starts queued fetches again at `at`, when the first waiting has waited long enough;
    // caller holds mutex_.
    void resumeWhenSettled(std::chrono::steady_clock::time_point at);
    // Starts queued fetches once `when` runs its function, one wait at a time per flag.
    void resumeLater(bool &queued, void (*when)(std::function<void()>));
    std::shared_ptr<HttpTask> startTransfer(const std::shared_ptr<Fetch> &fetch);
    // Where ended transfers are checked and decoded: a worker for each transfer that may run,
    // so that a picture slow to decode holds no other one.
    static OperationQueue &decodeQueue();
    static Outcome decodeResult(const HttpResult &result, const std::string &url, const std::string &body,
                                bool cutOff);

    std::shared_ptr<HttpClient> client_;
    ImageCache cache_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Fetch>> fetches_; // by URL
    std::set<std::string> refused_;                         // URLs whose picture was refused
    // Fetches registered but not started: a burst of requests (a screenful of rows asks for
    // its pictures) starts in one batch once the main loop turns, and a request given up
    // before then never makes a transfer at all.
    std::vector<std::weak_ptr<Fetch>> waitingToStart_;
    // Then started in the order asked for, a few at a time: many transfers at once cost more
    // than they bring.
    static constexpr std::size_t maxTransfers = 8;
    static constexpr std::size_t maxTransfersWhileMoving = 2;
    static constexpr std::size_t maxTransfersInSight = 2 * maxTransfers;
    std::deque<std::weak_ptr<Fetch>> queued_;
    std::deque<std::weak_ptr<Fetch>> first_; // started before queued_
    bool resumeQueued_ = false;
    bool stillResumeQueued_ = false;
    std::optional<std::chrono::steady_clock::time_point> settledResumeAt_;
    std::chrono::milliseconds settleWhileMoving_ = defaultSettleWhileMoving;
    std::size_t running_ = 0; // transfers started whose end has not reached the main thread
    std::shared_ptr<EndedQueue> ended_ = std::make_shared<EndedQueue>();
    // The transfers started, so that an end stops them without a look at every fetch waiting.
    std::vector<std::weak_ptr<HttpTask>> started_;
    // The process-wide instance ends with the process: what still waits then is left to the
    // process instead of freed one by one.
    bool leavesQueueToProcessEnd_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Platform
