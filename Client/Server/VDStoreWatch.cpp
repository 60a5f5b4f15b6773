/*
 * Decides when to ask whether the store server is there, with at most one question open at a time.
 * Events such as heard(), lost() and window or network changes move the next question's time or
 * the permission to ask, then call arm(), which queues a timer job. That job runs due(), which
 * calls ask(), and asked() plans the next turn from the answer. Nothing here takes a lock, so
 * calls, jobs and answers must arrive on one thread.
 */
#include "Client/Server/VDStoreWatch.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <algorithm>
#include <random>
#include <utility>

VDStoreWatch::VDStoreWatch(Configuration configuration) : configuration_(std::move(configuration))
{
    if (!configuration_.clock)
        configuration_.clock = &Platform::Clock::system();
    if (!configuration_.after)
        configuration_.after = [](double seconds, std::function<void()> job) {
            Platform::MainQueue::after(seconds, std::move(job));
        };
    // The shared pointer lets this non-mutable lambda advance the engine, and copies of the
    // function draw from one sequence.
    if (!configuration_.random)
        configuration_.random = [engine = std::make_shared<std::mt19937>(std::random_device{}())] {
            return std::uniform_real_distribution<double>(0, 1)(*engine);
        };
}

VDStoreWatch::~VDStoreWatch()
{
    *alive_ = false;
}

double VDStoreWatch::now() const
{
    return configuration_.clock->monotonicSeconds();
}

double VDStoreWatch::drawn(double seconds) const
{
    // Jitter only lengthens a wait: 60 seconds with jitter 0.2 and a draw of 0.5 gives 66.
    return seconds * (1 + configuration_.jitter * std::clamp(configuration_.random(), 0.0, 1.0));
}

void VDStoreWatch::start()
{
    if (started_)
        return;
    started_ = true;
    nextQuestion_ = now() + drawn(configuration_.quietSeconds);
    arm();
}

void VDStoreWatch::heard()
{
    lost_ = false;
    retrySeconds_ = 0;
    nextQuestion_ = now() + drawn(configuration_.quietSeconds);
    arm();
}

void VDStoreWatch::lost()
{
    // Repeated reports must not restart the retry wait or undo its growth.
    if (lost_)
        return;
    lost_ = true;
    retrySeconds_ = configuration_.firstRetrySeconds;
    nextQuestion_ = now() + drawn(retrySeconds_);
    arm();
}

void VDStoreWatch::wanted()
{
    // Asks ahead of the timer while the store is lost; the pending job stays queued.
    if (!lost_ || !mayAsk())
        return;
    forPerson_ = true;
    ask();
}

void VDStoreWatch::setWindowShown(bool shown)
{
    if (shown_ == shown)
        return;
    shown_ = shown;
    // Shown again after a quiet minute or a retry's wait: asked at once.
    arm();
}

void VDStoreWatch::setNetworkReachable(bool reachable)
{
    if (network_ == reachable)
        return;
    network_ = reachable;
    // The network back: a store gone before may be back with it, and is asked soon; one that
    // was there is asked after a quiet minute, as after the launch.
    if (reachable) {
        retrySeconds_ = configuration_.firstRetrySeconds;
        nextQuestion_ = now() + drawn(lost_ ? retrySeconds_ : configuration_.quietSeconds);
    }
    arm();
}

bool VDStoreWatch::mayAsk() const
{
    return started_ && shown_ && network_ && !asking_ && configuration_.ask;
}

void VDStoreWatch::arm()
{
    if (!mayAsk()) {
        disarm();
        return;
    }
    // A job due no later waits again when it finds the question not yet due.
    if (armedFor_ && *armedFor_ <= nextQuestion_)
        return;
    // A new generation makes the job queued earlier do nothing when it fires, since queued jobs
    // are not cancelled.
    const auto generation = ++generation_;
    armedFor_ = nextQuestion_;
    // An overdue question gets a wait of 0.
    configuration_.after(std::max(0.0, nextQuestion_ - now()),
                         [this, alive = std::weak_ptr<bool>(alive_), generation] {
                             // The job can outlive the watch, so the flag is checked before this
                             // is touched.
                             if (auto held = alive.lock(); held && *held)
                                 due(generation);
                         });
}

void VDStoreWatch::disarm()
{
    ++generation_;
    armedFor_.reset();
}

void VDStoreWatch::due(std::uint64_t generation)
{
    if (generation != generation_)
        return;
    armedFor_.reset();
    // A question may still be open here; asked() arms again once its answer comes.
    if (!mayAsk())
        return;
    if (now() < nextQuestion_) {
        arm();
        return;
    }
    ask();
}

void VDStoreWatch::ask()
{
    // Set before the call, so an answer given at once inside it can clear the flag.
    asking_ = true;
    ++asked_;
    configuration_.ask([this, alive = std::weak_ptr<bool>(alive_)](Answer answer) {
        if (auto held = alive.lock(); held && *held)
            asked(answer);
    });
}

void VDStoreWatch::asked(Answer answer)
{
    // Cleared first, because arm() queues nothing while a question is open.
    asking_ = false;
    // The person's question leaves the watch's own turns as they were.
    const bool forPerson = std::exchange(forPerson_, false);
    switch (answer) {
    case Answer::Answered:
        heard();
        if (configuration_.answered)
            configuration_.answered();
        return;
    case Answer::NoServer:
        if (lost_ && forPerson)
            break;
        if (lost_) {
            // The wait doubles up to the limit: from 5 with a limit of 30 it runs 10, 20, 30, 30.
            retrySeconds_ = std::min(retrySeconds_ * 2, configuration_.longestRetrySeconds);
            nextQuestion_ = now() + drawn(retrySeconds_);
            break;
        }
        // Set before noServer(), so that a lost() called from there can replace it with the
        // shorter retry time.
        nextQuestion_ = now() + drawn(configuration_.quietSeconds);
        // Told gone, the owner calls lost().
        if (configuration_.noServer)
            configuration_.noServer();
        break;
    case Answer::Unclear:
        // An unclear answer changes neither the lost state nor the length of the retry wait.
        if (!forPerson)
            nextQuestion_ = now() + drawn(lost_ ? retrySeconds_ : configuration_.quietSeconds);
        break;
    }
    arm();
}
