/*
 * Serves images from memory through one prefix route on the store. Tests fill the map and set the
 * delay while server threads read both, so the mutex guards them; the hold is waited on outside
 * that lock.
 */
#include "tools/standin-store/StandinImages.hpp"

#include "tools/standin-store/StandinFileRoute.hpp"

#include <chrono>
#include <thread>

namespace OrvelleStandin {

StandinImages::StandinImages(StandinStore &store) : store_(store)
{
    store_.route(
        "GET", prefix,
        [this](const StandinRequest &request) {
            const std::string name = request.path.substr(std::string(prefix).size());
            std::string bytes;
            double delay = 0;
            {
                // Bytes and delay are copied under the lock and the waiting is done after it, so
                // put() and setDelay() never block behind a slow answer. An unknown name gets its
                // 404 at once, without hold or delay.
                std::lock_guard lock(mutex_);
                auto it = images_.find(name);
                if (it == images_.end())
                    return StandinResponse::text("not found", 404);
                bytes = it->second;
                delay = delaySeconds_;
            }
            hold_.awaitRelease(std::chrono::minutes(1));
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            return StandinResponse::withContentType(StandinFileRoute::contentType(name), std::move(bytes));
        },
        PathMatch::Prefix);
}

StandinImages::~StandinImages()
{
    // Held answers must be let go first: unroute() waits for calls under way, which could
    // otherwise sit in the hold for up to a minute.
    releaseAnswers();
    store_.unroute("GET", prefix, PathMatch::Prefix);
}

void StandinImages::put(const std::string &name, std::string bytes)
{
    std::lock_guard lock(mutex_);
    images_[name] = std::move(bytes);
}

void StandinImages::setDelay(double seconds)
{
    std::lock_guard lock(mutex_);
    delaySeconds_ = seconds;
}

std::size_t StandinImages::requestCount(const std::string &name) const
{
    // Counts from the store's log, so requests answered with 404 count too, and clearing the log
    // resets the number.
    return store_.requestsTo(prefix + name).size();
}

} // namespace OrvelleStandin
