/*
 * Moves each function to the heap and passes it as the data pointer of a GLib source on the
 * default main context. The source runs it once, and GLib then calls destroy to delete it. The
 * sanitizer release in handOver pairs with the acquires in runOnce and destroy, which mark the
 * passage between threads.
 */
#include "Platform/Core/MainQueue.hpp"

#include "Platform/Core/ThreadSanitizer.hpp"

#include <glib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Platform::MainQueue {

namespace {

// Static initialisation runs on the process's first thread, which is the one that runs
// the main loop in both programs and in the tests.
const std::thread::id mainThreadId = std::this_thread::get_id();

gboolean runOnce(gpointer data)
{
    ORVELLE_TSAN_ACQUIRE(data);
    auto *fn = static_cast<std::function<void()> *>(data);
    (*fn)();
    // Removing the source after one run is what makes GLib call destroy.
    return G_SOURCE_REMOVE;
}

void destroy(gpointer data)
{
    ORVELLE_TSAN_ACQUIRE(data);
    delete static_cast<std::function<void()> *>(data);
}

// The work, released to the thread that will run it.
gpointer handOver(std::function<void()> fn)
{
    auto *work = new std::function<void()>(std::move(fn));
    ORVELLE_TSAN_RELEASE(work);
    return work;
}

} // namespace

namespace {

void queue(std::function<void()> fn, int priority)
{
    GSource *source = g_idle_source_new();
    // An idle source starts at idle priority, so async has to raise it.
    g_source_set_priority(source, priority);
    g_source_set_callback(source, runOnce, handOver(std::move(fn)), destroy);
    g_source_attach(source, g_main_context_default());
    // The context holds its own reference once the source is attached.
    g_source_unref(source);
}

} // namespace

void async(std::function<void()> fn)
{
    queue(std::move(fn), G_PRIORITY_DEFAULT);
}

void asyncWhenIdle(std::function<void()> fn)
{
    queue(std::move(fn), G_PRIORITY_DEFAULT_IDLE);
}

void after(double seconds, std::function<void()> fn)
{
    if (seconds <= 0) {
        async(std::move(fn));
        return;
    }
    // Whole milliseconds, cut off: 0.0156 seconds becomes 15.
    GSource *source = g_timeout_source_new(static_cast<guint>(seconds * 1000.0));
    g_source_set_callback(source, runOnce, handOver(std::move(fn)), destroy);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

bool isMainThread()
{
    return std::this_thread::get_id() == mainThreadId;
}

void sync(const std::function<void()> &fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    async([&] {
        fn();
        // Notifying under the lock keeps the waiter from returning and destroying cv, which is on
        // its stack, during the call.
        std::lock_guard lock(m);
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

} // namespace Platform::MainQueue
