/*
 * Makes textures from pictures on worker threads and keeps finished ones up to a byte limit,
 * dropping the least recently used first. A caller tries find, and on a miss calls ask, which
 * files a job under picture, scale and fit; a worker runs make and posts the result to the main
 * queue, where deliver stores it and answers the waiting callbacks. The mutex guards the jobs and
 * wishes shared with the workers. The kept textures, their recency list and the byte count are
 * used without it, so find belongs on the main thread, where deliver runs.
 */
#include "Client/LibraryViews/Controls/BoxshotTextures.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/UserMotion.hpp"

#include <cairomm/context.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

BoxshotTextures &BoxshotTextures::shared()
{
    // Never destroyed: its worker may still run at exit.
    static auto *instance = [] {
        auto *made = new BoxshotTextures;
        // Must be set before the first ask, which starts the workers and then detaches them
        // instead of storing them for a join.
        made->detached_ = true;
        return made;
    }();
    return *instance;
}

BoxshotTextures::BoxshotTextures(std::size_t byteLimit) : byteLimit_(byteLimit) {}

BoxshotTextures::~BoxshotTextures()
{
    *alive_ = false;
    {
        // Stopping is set under the lock so that a worker about to wait can't miss it. One in the
        // middle of a picture finishes it first, and the joins below wait for that.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (auto &worker : workers_)
        if (worker.joinable())
            worker.join();
}

Glib::RefPtr<Gdk::Texture> BoxshotTextures::find(const Platform::ImageRef &picture, int scale, Fit fit)
{
    if (!picture)
        return {};
    // The key holds only the picture's address, and the entry doesn't keep the picture alive, so a
    // hit must still be checked against the picture itself.
    const auto found = kept_.find({picture.get(), scale, fit});
    if (found == kept_.end())
        return {};
    if (found->second.picture.lock() != picture) {
        // Another picture at a freed one's address.
        bytes_ -= found->second.bytes;
        recency_.erase(found->second.recency);
        kept_.erase(found);
        return {};
    }
    // Splicing moves the node to the front without invalidating the iterator stored in the entry.
    recency_.splice(recency_.begin(), recency_, found->second.recency);
    return found->second.texture;
}

BoxshotTextures::Wish BoxshotTextures::ask(const Platform::ImageRef &picture, int scale, Fit fit, Ready ready)
{
    if (!picture)
        return 0;
    const Key key{picture.get(), scale, fit};
    std::lock_guard lock(mutex_);
    const Wish wish = nextNumber_++;
    const auto now = std::chrono::steady_clock::now();
    // While the user is moving, a new job is held back by the settle time, so a row that scrolls
    // past can be forgotten before any work is done.
    const auto due = Platform::UserMotion::moving() ? now + settle_ : now;
    // Asking for the same key joins the existing job, even one already being made. The job owns
    // its picture, so the address in its key can't be reused while the job exists.
    Job &job = jobs_[key];
    if (!job.picture) {
        job.picture = picture;
        job.scale = scale;
        job.fit = fit;
        job.due = due;
    } else {
        // A repeated wish can bring the job forward but never delay it.
        job.due = std::min(job.due, due);
    }
    job.asked = wish;
    job.waiting.emplace(wish, std::move(ready));
    wishes_.emplace(wish, key);
    // Threads start with the first wish, so an unused cache costs none. They block on the mutex
    // until this call releases it.
    if (!workersStarted_) {
        workersStarted_ = true;
        for (int i = 0; i < workerCount; ++i) {
            std::thread worker([this] { work(); });
            if (detached_)
                worker.detach();
            else
                workers_.push_back(std::move(worker));
        }
    }
    wake_.notify_one();
    return wish;
}

void BoxshotTextures::forget(Wish wish)
{
    if (!wish)
        return;
    std::lock_guard lock(mutex_);
    // A wish that was already answered is no longer listed, so forgetting it late does nothing.
    const auto found = wishes_.find(wish);
    if (found == wishes_.end())
        return;
    if (const auto job = jobs_.find(found->second); job != jobs_.end()) {
        job->second.waiting.erase(wish);
        // Unwanted now: the worker never starts it (one being made is still kept).
        if (job->second.waiting.empty() && !job->second.started)
            jobs_.erase(job);
    }
    wishes_.erase(found);
}

std::size_t BoxshotTextures::waitingCount() const
{
    std::lock_guard lock(mutex_);
    return wishes_.size();
}

std::size_t BoxshotTextures::unmadeCount() const
{
    // Counts jobs, including those being made or awaiting delivery. Two wishes for the same key
    // are one job here but two in waitingCount.
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void BoxshotTextures::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_)
            return;
        // The newest wish that is due: the rows on screen now, not those a scroll has passed.
        const auto now = std::chrono::steady_clock::now();
        auto newest = jobs_.end();
        std::optional<std::chrono::steady_clock::time_point> nextDue;
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
            if (it->second.started)
                continue;
            const auto due = it->second.due;
            if (due > now) {
                // The earliest future due time is remembered so that the wait below ends when that
                // job may start.
                nextDue = nextDue ? std::min(*nextDue, due) : due;
                continue;
            }
            // With wishes 3, 7 and 5 all due, 7 is taken; if 7 is not due yet, 5 is.
            if (newest == jobs_.end() || it->second.asked > newest->second.asked)
                newest = it;
        }
        if (newest == jobs_.end()) {
            if (nextDue)
                wake_.wait_until(lock, *nextDue);
            else
                wake_.wait(lock);
            continue;
        }
        // Keeps the other workers from taking the job and forget from erasing it.
        newest->second.started = true;
        // Copies are taken because the job may be erased once the lock is released for the slow
        // drawing.
        const Key key = newest->first;
        const Platform::ImageRef picture = newest->second.picture;
        const int scale = newest->second.scale;
        const Fit fit = newest->second.fit;
        lock.unlock();
        const Glib::RefPtr<Gdk::Texture> texture = make(picture, scale, fit);
        // The weak pointer turns a delivery that runs after the cache is destroyed into a no-op.
        Platform::MainQueue::async([this, alive = std::weak_ptr<bool>(alive_), key, picture, texture] {
            if (!alive.expired())
                deliver(key, picture, texture);
        });
        lock.lock();
    }
}

Glib::RefPtr<Gdk::Texture> BoxshotTextures::make(const Platform::ImageRef &picture, int scale, Fit fit)
{
    if (!picture)
        return {};
    // Without a full fit size the picture gives its own texture at the scale. With one, the result
    // has exactly the fit's pixels and the scale is not used.
    if (fit.width <= 0 || fit.height <= 0)
        return picture->texture(scale);
    if (picture->width() <= 0 || picture->height() <= 0)
        return {};
    const auto fitted = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, fit.width, fit.height);
    bool drawn = false;
    {
        auto context = Cairo::Context::create(fitted);
        if (fit.cornerRadius > 0) {
            // The radius is capped at half the shorter side so that the arcs don't overlap: a
            // radius of 30 in a 100 by 40 fit becomes 20.
            const double r = std::min({double(fit.cornerRadius), fit.width / 2.0, fit.height / 2.0});
            const double w = fit.width, h = fit.height;
            context->begin_new_sub_path();
            context->arc(w - r, r, r, -M_PI / 2, 0);
            context->arc(w - r, h - r, r, 0, M_PI / 2);
            context->arc(r, h - r, r, M_PI / 2, M_PI);
            context->arc(r, r, r, M_PI, 3 * M_PI / 2);
            context->close_path();
            context->clip();
        }
        // Drawn straight at the fit's pixels: a picture decoded smaller for it, scaled once.
        context->scale(double(fit.width) / picture->width(), double(fit.height) / picture->height());
        drawn = picture->drawInRect(context, {0, 0, picture->width(), picture->height()}, 1.0);
    }
    if (!drawn)
        return {};
    // Drawing must be complete before the surface's pixels are read.
    fitted->flush();
    const auto image = Platform::Image::fromSurface(fitted);
    return image ? image->texture(1) : Glib::RefPtr<Gdk::Texture>();
}

void BoxshotTextures::deliver(const Key &key, const Platform::ImageRef &picture,
                              const Glib::RefPtr<Gdk::Texture> &texture)
{
    // Stored before the callbacks run, so a find made inside one succeeds. A failed picture is not
    // stored, yet its callbacks still run, with an empty texture.
    if (texture)
        keep(key, picture, texture);
    std::vector<Ready> answered;
    {
        std::lock_guard lock(mutex_);
        const auto job = jobs_.find(key);
        if (job == jobs_.end() || job->second.picture != picture)
            return;
        for (auto &[wish, ready] : job->second.waiting) {
            wishes_.erase(wish);
            answered.push_back(std::move(ready));
        }
        jobs_.erase(job);
    }
    // Called after the lock is released, because a callback may call ask or forget, which take the
    // same mutex.
    for (const auto &ready : answered)
        if (ready)
            ready(texture);
}

void BoxshotTextures::keep(const Key &key, const Platform::ImageRef &picture,
                           const Glib::RefPtr<Gdk::Texture> &texture)
{
    // A replaced entry gives its bytes back first, or they would be counted twice.
    if (const auto old = kept_.find(key); old != kept_.end()) {
        bytes_ -= old->second.bytes;
        recency_.erase(old->second.recency);
        kept_.erase(old);
    }
    // Four bytes per pixel: 200 by 300 counts as 240,000.
    const std::size_t bytes = std::size_t(texture->get_width()) * std::size_t(texture->get_height()) * 4;
    recency_.push_front(key);
    kept_.emplace(key, Kept{picture, texture, bytes, recency_.begin()});
    bytes_ += bytes;
    // The newest texture always stays, even when it alone exceeds the limit.
    while (bytes_ > byteLimit_ && recency_.size() > 1) {
        const auto last = kept_.find(recency_.back());
        bytes_ -= last->second.bytes;
        kept_.erase(last);
        recency_.pop_back();
    }
}
