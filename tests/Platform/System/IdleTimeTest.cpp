// Idle time from GNOME's idle monitor on the test's session bus, and from the X server's
// screen-saver extension when no monitor answers.

#include "Platform/System/IdleTime.hpp"
#include "tests/support/PrivateSessionBus.hpp"

#include <atomic>
#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The stand-in monitor owns a fixed name: each test process has a session bus of its own.
const bool ownBus = OrvelleTest::usePrivateSessionBusInEveryProcess();

// The reply type "t" is an unsigned 64-bit integer and must match the "(t)" tuple the handler
// returns.
const char *introspection = "<node><interface name='org.gnome.Mutter.IdleMonitor'>"
                            "<method name='GetIdletime'><arg type='t' direction='out'/></method>"
                            "</interface></node>";

// Serves the monitor from a thread of its own, since the caller blocks its thread.
class IdleMonitorService {
  public:
    // Returns only once run() has registered the object and asked for the name, so a query made
    // right after construction finds the monitor. The flag is set after loop_, which makes the
    // pointer visible to the destructor's thread.
    explicit IdleMonitorService(guint64 milliseconds) : milliseconds_(milliseconds)
    {
        thread_ = std::thread([this] { run(); });
        while (!ready_)
            std::this_thread::yield();
    }
    // Joining waits until run() has given the name back and dropped its references, and keeps this
    // object alive as long as the handler may use it.
    ~IdleMonitorService()
    {
        g_main_loop_quit(loop_);
        thread_.join();
    }

  private:
    void run()
    {
        // GDBus calls an object's handlers in the context that was the thread's default at
        // registration. Pushing this one first brings the calls to this thread's loop and not to
        // the main one, which is blocked in the query.
        GMainContext *context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        static const GDBusInterfaceVTable table = {
            [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *,
               GDBusMethodInvocation *invocation, gpointer data) {
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(t)", static_cast<IdleMonitorService *>(data)->milliseconds_));
            },
            nullptr,
            nullptr,
            {}};
        const guint object = g_dbus_connection_register_object(
            bus, "/org/gnome/Mutter/IdleMonitor/Core", node->interfaces[0], &table, this, nullptr, nullptr);
        // A synchronous call, so the bus has answered the request before ready_ is set.
        GVariant *owned = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.gnome.Mutter.IdleMonitor", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (owned)
            g_variant_unref(owned);
        ready_ = true;
        g_main_loop_run(loop_);
        // The connection is the process's shared one, and dropping a reference need not close it.
        // The name is therefore released by hand, or a later test could still find an owner for
        // it.
        GVariant *released = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", "org.gnome.Mutter.IdleMonitor"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (released)
            g_variant_unref(released);
        g_dbus_connection_unregister_object(bus, object);
        g_dbus_node_info_unref(node);
        g_object_unref(bus);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    guint64 milliseconds_;
    GMainLoop *loop_ = nullptr;
    std::atomic<bool> ready_{false};
    // Started in the constructor's body, when the fields run() uses are already initialised.
    std::thread thread_;
};

} // namespace

TEST(IdleTime, AsksTheIdleMonitorFirst)
{
    // The monitor answers in milliseconds and the caller gets seconds: 42,500 / 1000 = 42.5, which
    // a double holds exactly.
    IdleMonitorService monitor(42'500);
    const auto seconds = Platform::IdleTime::secondsSinceLastInput();
    ASSERT_TRUE(seconds);
    EXPECT_DOUBLE_EQ(*seconds, 42.5);
}

TEST(IdleTime, FallsBackToTheXServer)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    const auto seconds = Platform::IdleTime::secondsSinceLastInput();
    ASSERT_TRUE(seconds);
    EXPECT_GE(*seconds, 0);
}
