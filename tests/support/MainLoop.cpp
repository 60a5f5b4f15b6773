#include "tests/support/MainLoop.hpp"

#include <glib.h>

namespace OrvelleTest {

bool runMainLoopUntil(const std::function<bool()> &condition, double timeoutSeconds)
{
    GMainContext *context = g_main_context_default();
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
    while (!condition()) {
        if (g_get_monotonic_time() >= deadline)
            return false;
        // A short wake-up source keeps the loop from blocking past the deadline.
        GSource *wake = g_timeout_source_new(10);
        g_source_set_callback(wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(wake, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(wake);
        g_source_unref(wake);
    }
    return true;
}

void runMainLoopFor(double seconds)
{
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    runMainLoopUntil([&] { return g_get_monotonic_time() >= deadline; }, seconds + 1);
}

} // namespace OrvelleTest
