#pragma once
// The links other programs open the client with ("orvelle://run/<id>"): held from start-up
// until the main window has gone online or offline and the library is loaded, then handed
// to the library manager one at a time, in arrival order, on the main loop (the library
// manager lives on the main thread).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// One link's event: its main hands `urlStr` to the handler.
struct VDAEURLEventOperation {
    std::string urlStr;
    void main(const std::function<void(const std::string &url)> &handler) const { handler(urlStr); }
};

class VDURLEventQueue {
  public:
    using Handler = std::function<void(const std::string &url)>;

    // The application's queue, handing links to the library manager; suspended at first.
    static VDURLEventQueue &shared();

    explicit VDURLEventQueue(Handler handler);
    ~VDURLEventQueue();
    VDURLEventQueue(const VDURLEventQueue &) = delete;
    VDURLEventQueue &operator=(const VDURLEventQueue &) = delete;

    // Queues a link; only "orvelle:" links make an event. Any thread.
    void addURL(const std::string &url);
    // Lets the held links run; the queue is never suspended again.
    void resume();
    bool isSuspended() const;
    // Drops the links still waiting.
    void cancelAll();
    std::size_t count() const;

  private:
    void scheduleLocked();
    void runNext();

    Handler handler_;
    mutable std::mutex mutex_;
    std::deque<VDAEURLEventOperation> waiting_;
    bool suspended_ = true;
    bool scheduled_ = false;
    // Lets a queued main-loop turn find out that the queue is gone.
    std::shared_ptr<VDURLEventQueue *> self_;
};

// The launch chain's step after going online or offline.
inline void VDResumeAEEventQueue()
{
    VDURLEventQueue::shared().resume();
}
