/*
 * Runs a small D-Bus service on a thread of its own, so that code under test can ask it over the
 * real session bus while the test's thread is busy or blocked. The constructor returns once the
 * thread has connected, exported its object and asked for the name, or has failed to. After that
 * the two threads share only atomics, until the destructor has the loop quit and joins the thread.
 * Check owned() before relying on the answers, since a failed start raises no error.
 */
#pragma once
// A stand-in GNOME session manager: a D-Bus peer of its own (its own connection, thread and
// main context) that owns org.gnome.SessionManager on the session bus and answers IsInhibited
// with the flags the test sets.

#include <atomic>
#include <gio/gio.h>
#include <thread>

namespace OrvelleTest {

class StandinSessionManager {
  public:
    StandinSessionManager() : thread_([this] { run(); })
    {
        // Besides waiting for the service, this makes context_ and loop_ readable here without a
        // lock: the thread writes both before it stores ready_.
        while (!ready_.load())
            std::this_thread::yield();
    }

    ~StandinSessionManager()
    {
        // Without a bus connection there is no loop; run() then ends by itself and only the join
        // is left.
        if (loop_) {
            GMainLoop *loop = loop_;
            // The quit is queued on the thread's context instead of being called from here. The
            // thread may have set ready_ without having entered g_main_loop_run() yet, and a
            // direct quit at that moment would be lost and leave the join waiting forever.
            g_main_context_invoke(
                context_,
                [](gpointer data) {
                    g_main_loop_quit(static_cast<GMainLoop *>(data));
                    return G_SOURCE_REMOVE;
                },
                loop);
        }
        thread_.join();
    }

    // The inhibit flags held now (8: the session may not go idle).
    void setInhibitedFlags(guint32 flags) { flags_.store(flags); }
    // Final once the constructor has returned; false if there was no bus connection or another
    // peer already held the name.
    bool owned() const { return owned_.load(); }
    int questions() const { return questions_.load(); }

  private:
    void run()
    {
        context_ = g_main_context_new();
        // Must precede the registration: GDBus delivers method calls to the context that is the
        // thread default when the object is registered, and this is the one the loop below runs.
        g_main_context_push_thread_default(context_);
        gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A private connection, because g_bus_get_sync() would hand back the one shared by the
        // whole process. The message bus flag makes GDBus introduce itself to the bus, which has
        // to happen before a name can be requested.
        GDBusConnection *connection =
            address ? g_dbus_connection_new_for_address_sync(
                          address,
                          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                          nullptr, nullptr, nullptr)
                    : nullptr;
        g_free(address);
        guint registration = 0;
        if (connection) {
            GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.gnome.SessionManager'>"
                "<method name='IsInhibited'><arg type='u' direction='in'/><arg type='b' direction='out'/></method>"
                "</interface></node>",
                nullptr);
            static const GDBusInterfaceVTable table = {&StandinSessionManager::call, nullptr, nullptr, {}};
            registration = g_dbus_connection_register_object(connection, "/org/gnome/SessionManager",
                                                             node->interfaces[0], &table, this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            // The object is exported before the name is requested, so whoever sees the name appear
            // can already call it.
            GVariant *reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.gnome.SessionManager", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                // 1 is the bus's reply for having become the primary owner.
                owned_.store(result == 1);
                g_variant_unref(reply);
            }
            loop_ = g_main_loop_new(context_, FALSE);
        }
        // Set on failure too, or the constructor would spin forever.
        ready_.store(true);
        if (loop_) {
            g_main_loop_run(loop_);
            g_main_loop_unref(loop_);
        }
        if (connection) {
            g_dbus_connection_unregister_object(connection, registration);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    static void call(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                     GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data)
    {
        auto *self = static_cast<StandinSessionManager *>(data);
        guint32 asked = 0;
        g_variant_get(parameters, "(u)", &asked);
        // Counted before the reply goes out, so a caller that has its answer also finds it in
        // questions().
        ++self->questions_;
        (void)method;
        // One shared bit is enough: with flags 8 held, asking 8 or 12 gives true and asking 4
        // gives false.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(b)", (self->flags_.load() & asked) != 0));
    }

    std::atomic<guint32> flags_{0};
    std::atomic<bool> ready_{false};
    std::atomic<bool> owned_{false};
    std::atomic<int> questions_{0};
    GMainContext *context_ = nullptr;
    GMainLoop *loop_ = nullptr;
    // Declared last so that the other members are initialised before the thread starts using them.
    std::thread thread_;
};

} // namespace OrvelleTest
