#pragma once
// When the client asks the store whether it is there. The requests the client makes anyway
// tell it (an answer: there; no server at the address: gone), and the system's network
// monitor tells a lost network without a word to the store. Only after a quiet minute with
// the window shown is the store asked, once; while it is gone it is asked again after a few
// seconds, then twice as long each time, up to a minute. Nothing is asked while the window
// is hidden or the network is down. Each wait is drawn up to a quarter longer, so that
// clients started together do not ask together. Main thread.

#include "Platform/Core/Clock.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class VDStoreWatch {
  public:
    enum class Answer { Answered, NoServer, Unclear };

    struct Configuration {
        // Asks the store once; `done` runs later, on the main thread, with what came back.
        std::function<void(std::function<void(Answer)> done)> ask;
        // A question found the store there, or found no server while it was thought there.
        std::function<void()> answered;
        std::function<void()> noServer;
        const Platform::Clock *clock = nullptr; // default: the system's
        // Runs a job on the main thread after so many seconds; default: the main queue's.
        std::function<void(double seconds, std::function<void()> job)> after;
        // A number from 0 up to 1; default: drawn at random.
        std::function<double()> random;
        double quietSeconds = 60;
        double firstRetrySeconds = 2;
        double longestRetrySeconds = 60;
        double jitter = 0.25;
    };

    explicit VDStoreWatch(Configuration configuration);
    ~VDStoreWatch();
    VDStoreWatch(const VDStoreWatch &) = delete;
    VDStoreWatch &operator=(const VDStoreWatch &) = delete;

    // The launch went online; nothing is asked before.
    void start();
    // The store answered a request: there, and not asked for another quiet minute.
    void heard();
    // The store was found gone: asked again soon, then less and less often until it answers.
    void lost();
    // The person asked for something of the store: one gone is asked at once (the waits
    // between questions grow for a store nobody waits on), unless a question is on its way;
    // its answer, if the store is still gone, leaves the next turn where it was.
    void wanted();
    void setWindowShown(bool shown);
    void setNetworkReachable(bool reachable);

    bool windowShown() const { return shown_; }
    bool isLost() const { return lost_; }
    // A question is on its way.
    bool asking() const { return asking_; }
    std::size_t questionsAsked() const { return asked_; }

  private:
    double now() const;
    // The wait, drawn up to a jitter's share longer.
    double drawn(double seconds) const;
    bool mayAsk() const;
    // One job waits for the next question's time (or an earlier one, which waits again).
    void arm();
    void disarm();
    void due(std::uint64_t generation);
    void ask();
    void asked(Answer answer);

    Configuration configuration_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    bool shown_ = false;
    bool network_ = true;
    bool lost_ = false;
    bool asking_ = false;
    bool forPerson_ = false; // the question on its way is the person's
    double retrySeconds_ = 0;
    double nextQuestion_ = 0; // monotonic seconds
    std::optional<double> armedFor_;
    std::uint64_t generation_ = 0;
    std::size_t asked_ = 0;
};
