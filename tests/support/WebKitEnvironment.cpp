#include "tests/support/WebKitEnvironment.hpp"

#include <glib.h>

#include <cstdlib>

namespace OrvelleTest {

namespace {

// WebKit runs its web processes inside bubblewrap. In a container without user namespaces
// (or where root may not make them) bwrap cannot start and every page load fails with a
// crashed web process; only then is the sandbox turned off.
bool bubblewrapWorks()
{
    gchar *bwrap = g_find_program_in_path("bwrap");
    if (!bwrap)
        return false;
    const gchar *argv[] = {bwrap,           "--ro-bind",         "/",    "/",
                           "--unshare-all", "--die-with-parent", "true", nullptr};
    gint status = -1;
    const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar **>(argv), nullptr,
                                      GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                      nullptr, nullptr, nullptr, nullptr, &status, nullptr);
    g_free(bwrap);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

} // namespace

void prepareWebKitEnvironment()
{
    // WebKit's helper processes can outlive the test process, whose temporary home is then
    // gone; Mesa would complain on every shader it cannot cache there.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    if (!bubblewrapWorks())
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    // Xvfb has no GPU: Mesa falls back to its software renderer by itself, and WebKit's
    // compositing works on it, so neither LIBGL_ALWAYS_SOFTWARE nor
    // WEBKIT_DISABLE_COMPOSITING_MODE is needed.
}

} // namespace OrvelleTest
