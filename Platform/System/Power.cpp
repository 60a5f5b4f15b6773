/*
 * Turns logind's sleep signal into two plain callbacks. Power hands its source a function that
 * forwards each signal to a shared Callbacks object, directly on the main thread or through
 * MainQueue from another. BusSleepSource connects asynchronously, subscribes once the connection
 * arrives and passes the signal's boolean on. Both layers share an ownership pattern: the owner
 * holds the shared state strongly, while functions registered with the source or with GIO hold it
 * weakly, so late events find nothing to act on after destruction.
 */
#include "Platform/System/Power.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <atomic>
#include <gio/gio.h>
#include <mutex>

namespace Platform {

// Can outlive its Power while a delivery is queued, which is why the alive flag exists beside the
// weak references: a queued delivery that runs after destruction finds it false and calls nothing.
struct Power::Callbacks {
    std::mutex mutex;
    Callback willSleep;
    Callback didWake;
    bool alive = true;

    void deliver(bool goingToSleep)
    {
        // The callback is copied under the lock and run after the lock is released, so a callback
        // may destroy its Power, whose destructor takes the same mutex, without deadlocking.
        Callback callback;
        {
            std::lock_guard lock(mutex);
            if (!alive)
                return;
            callback = goingToSleep ? willSleep : didWake;
        }
        if (callback)
            callback();
    }
};

namespace {

constexpr const char *logindName = "org.freedesktop.login1";
constexpr const char *logindManager = "org.freedesktop.login1.Manager";
constexpr const char *logindPath = "/org/freedesktop/login1";

// Subscribes to PrepareForSleep once the connection is up. The connection is made
// asynchronously so that a slow or absent bus never holds up the main thread. Callbacks
// that GIO still delivers after the source is gone find only a weak reference.
class BusSleepSource : public Power::SleepSignalSource {
  public:
    explicit BusSleepSource(std::string address) : address_(std::move(address)) {}

    // Cancelling makes a connection attempt still in progress finish with an error; its completion
    // function still runs and frees its weak reference there.
    ~BusSleepSource() override { g_cancellable_cancel(link_->cancellable); }

    void start(std::function<void(bool)> deliver) override
    {
        link_->deliver = std::move(deliver);
        // GIO carries only a raw pointer, so the weak reference lives on the heap; subscribe()
        // deletes it on success, failure and cancellation alike.
        auto *weak = new std::weak_ptr<Link>(link_);
        if (address_.empty()) {
            g_bus_get(G_BUS_TYPE_SYSTEM, link_->cancellable, &BusSleepSource::busReady, weak);
        } else {
            g_dbus_connection_new_for_address(
                address_.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, link_->cancellable, &BusSleepSource::addressReady, weak);
        }
    }

  private:
    struct Link {
        GCancellable *cancellable = g_cancellable_new();
        GDBusConnection *connection = nullptr;
        guint subscription = 0;
        std::function<void(bool)> deliver;

        // Unsubscribing needs the connection, so it comes before the reference is dropped; a link
        // that never connected has only its cancellable to release.
        ~Link()
        {
            if (connection) {
                g_dbus_connection_signal_unsubscribe(connection, subscription);
                g_object_unref(connection);
            }
            g_object_unref(cancellable);
        }
    };
    using WeakLink = std::weak_ptr<Link>;

    static void busReady(GObject *, GAsyncResult *result, gpointer data)
    {
        GError *error = nullptr;
        GDBusConnection *connection = g_bus_get_finish(result, &error);
        subscribe(static_cast<WeakLink *>(data), connection, error);
    }

    static void addressReady(GObject *, GAsyncResult *result, gpointer data)
    {
        GError *error = nullptr;
        GDBusConnection *connection = g_dbus_connection_new_for_address_finish(result, &error);
        subscribe(static_cast<WeakLink *>(data), connection, error);
    }

    static void subscribe(WeakLink *weak, GDBusConnection *connection, GError *error)
    {
        auto link = weak->lock();
        delete weak;
        if (!connection) {
            // No bus (a container, a build machine): sleep and wake simply go unheard.
            static std::atomic<bool> logged{false};
            if (link && !logged.exchange(true))
                g_info("No bus for sleep and wake notifications: %s", error ? error->message : "unknown");
            if (error)
                g_error_free(error);
            return;
        }
        // The source went away while the connection was being made, so the reference received here
        // has no owner and is released.
        if (!link) {
            g_object_unref(connection);
            return;
        }
        link->connection = connection;
        link->subscription = g_dbus_connection_signal_subscribe(
            connection, logindName, logindManager, "PrepareForSleep", logindPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &BusSleepSource::signal, new WeakLink(link),
            [](gpointer data) { delete static_cast<WeakLink *>(data); });
    }

    static void signal(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                       GVariant *parameters, gpointer data)
    {
        // The strong reference keeps the link and its deliver function alive for the whole call,
        // even if a callback destroys the Power and with it the source.
        auto link = static_cast<WeakLink *>(data)->lock();
        if (!link || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean goingToSleep = FALSE;
        g_variant_get(parameters, "(b)", &goingToSleep);
        link->deliver(goingToSleep);
    }

    std::string address_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
};

} // namespace

std::unique_ptr<Power::SleepSignalSource> Power::systemBusSource()
{
    return std::make_unique<BusSleepSource>(std::string());
}

std::unique_ptr<Power::SleepSignalSource> Power::busSource(const std::string &address)
{
    return std::make_unique<BusSleepSource>(address);
}

Power::Power(Callback willSleep, Callback didWake, std::unique_ptr<SleepSignalSource> source)
    : callbacks_(std::make_shared<Callbacks>()), source_(std::move(source))
{
    callbacks_->willSleep = std::move(willSleep);
    callbacks_->didWake = std::move(didWake);
    if (!source_)
        return;
    std::weak_ptr<Callbacks> weak = callbacks_;
    source_->start([weak](bool goingToSleep) {
        auto callbacks = weak.lock();
        if (!callbacks)
            return;
        if (MainQueue::isMainThread()) {
            callbacks->deliver(goingToSleep);
            return;
        }
        MainQueue::async([callbacks, goingToSleep] { callbacks->deliver(goingToSleep); });
    });
}

Power::~Power()
{
    {
        std::lock_guard lock(callbacks_->mutex);
        callbacks_->alive = false;
    }
    source_.reset();
}

} // namespace Platform
