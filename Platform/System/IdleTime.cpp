/*
 * Asks the desktop how long input has been quiet and whether going idle is held off. The idle time
 * comes from a session bus call, and only when that gives no answer from a short-lived X
 * connection. A source that fails gives an empty value instead of an error, which is what lets the
 * next one be tried.
 */
#include "Platform/System/IdleTime.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <cstdlib>
#include <gio/gio.h>

namespace Platform {

namespace {

// The method calls block their caller, so this bounds the wait for a service that hangs.
constexpr int busTimeoutMs = 500;

std::optional<double> fromIdleMonitor()
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return std::nullopt;
    // The call must not start a service that is not running; it fails then, and the X server is
    // asked instead.
    GVariant *answer = g_dbus_connection_call_sync(
        bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
        "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, busTimeoutMs, nullptr, nullptr);
    g_object_unref(bus);
    if (!answer)
        return std::nullopt;
    guint64 milliseconds = 0;
    g_variant_get(answer, "(t)", &milliseconds);
    g_variant_unref(answer);
    return static_cast<double>(milliseconds) / 1000.0;
}

std::optional<double> fromScreenSaverExtension()
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        return std::nullopt;
    Display *display = XOpenDisplay(name);
    if (!display)
        return std::nullopt;
    std::optional<double> seconds;
    int eventBase = 0;
    int errorBase = 0;
    // The extension is optional in an X server, so its presence is checked before it is asked
    // anything.
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        if (XScreenSaverInfo *info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
                seconds = static_cast<double>(info->idle) / 1000.0;
            XFree(info);
        }
    }
    XCloseDisplay(display);
    return seconds;
}

// The session manager's inhibit flag that keeps the session from being marked idle.
constexpr guint32 inhibitIdleFlag = 8;

} // namespace

bool IdleTime::sessionIdleInhibited()
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    // The call takes over the floating reference of the new variant, so only the answer has to be
    // released.
    GVariant *answer = g_dbus_connection_call_sync(
        bus, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "IsInhibited",
        g_variant_new("(u)", inhibitIdleFlag), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        busTimeoutMs, nullptr, nullptr);
    g_object_unref(bus);
    if (!answer)
        return false;
    // The "b" format writes a gboolean, which is an int; a C++ bool would be too small for it.
    gboolean inhibited = FALSE;
    g_variant_get(answer, "(b)", &inhibited);
    g_variant_unref(answer);
    return inhibited;
}

std::optional<double> IdleTime::secondsSinceLastInput()
{
    // The optional is tested, not the number, so an idle time of 0 is still an answer.
    if (auto seconds = fromIdleMonitor())
        return seconds;
    return fromScreenSaverExtension();
}

} // namespace Platform
