/*
 * Waits in two ways: by turning GLib's default context on the calling thread, or by sleeping
 * between checks while other threads do the work. Deadlines come from the monotonic clock, so
 * setting the wall clock does not move them. A condition is asked before its deadline is looked
 * at, so one that already holds succeeds even with no time left.
 */
#include "tests/support/MainLoop.hpp"

#include <algorithm>
#include <chrono>
#include <glib.h>
#include <thread>

namespace OrvelleTest {

namespace {

bool iterateUntil(const std::function<bool()> &condition, double timeoutSeconds)
{
    GMainContext *context = g_main_context_default();
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
    while (!condition()) {
        if (g_get_monotonic_time() >= deadline)
            return false;
        // A short wake-up source keeps the loop from blocking past the deadline.
        GSource *wake = g_timeout_source_new(10);
        g_source_set_callback(
            wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(wake, context);
        g_main_context_iteration(context, TRUE);
        // Another source may have ended the iteration first, leaving this one attached; destroying
        // it keeps them from piling up turn by turn.
        g_source_destroy(wake);
        g_source_unref(wake);
    }
    return true;
}

} // namespace

bool runMainLoopUntil(const std::function<bool()> &condition, double timeoutSeconds)
{
    return iterateUntil(condition, std::max(timeoutSeconds, patience));
}

bool waitUntil(const std::function<bool()> &condition)
{
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(patience * 1e6);
    while (!condition()) {
        if (g_get_monotonic_time() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool waitUntil(const std::function<bool()> &condition, double seconds)
{
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    while (!condition()) {
        // Asking may itself have run past the deadline, so the condition gets one last look.
        if (g_get_monotonic_time() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

void runMainLoopFor(double seconds)
{
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    // The extra second puts the timeout behind the deadline, so the condition ends this loop.
    iterateUntil([&] { return g_get_monotonic_time() >= deadline; }, seconds + 1);
    // The loop dispatches only the most urgent ready sources in a turn: a source of the lowest
    // priority runs once nothing else is ready.
    bool drained = false;
    GSource *last = g_idle_source_new();
    g_source_set_priority(last, G_PRIORITY_LOW);
    g_source_set_callback(
        last,
        [](gpointer data) -> gboolean {
            *static_cast<bool *>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &drained, nullptr);
    g_source_attach(last, g_main_context_default());
    iterateUntil([&] { return drained; }, patience);
    // After a wait that gave up, the source is still attached and points at the local `drained`,
    // so it must go before this returns.
    g_source_destroy(last);
    g_source_unref(last);
}

} // namespace OrvelleTest
