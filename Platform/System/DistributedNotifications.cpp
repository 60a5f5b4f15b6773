/*
 * Broadcasts name and payload pairs as D-Bus signals and hands incoming ones to the observers
 * registered in this process. A post goes out on the bus, and a matching signal comes back through
 * onSignal, which moves to the main thread if needed and lets State::deliver call the handlers.
 * The centre and its bus subscription share ownership of the State, so a late callback still finds
 * valid memory after the centre is gone. A centre without a connection still accepts observers,
 * but its posts return false.
 */
#include "Platform/System/DistributedNotifications.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <atomic>
#include <gio/gio.h>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

std::atomic<bool> loggedNoBus{false};

void logOnce(const char *what, const GError *error)
{
    // exchange() lets just the first caller log, even when several threads or centres find no bus
    // at the same time.
    if (!loggedNoBus.exchange(true))
        g_message("Distributed notifications are off (%s): %s", what, error ? error->message : "no bus");
}

} // namespace

// Held through shared_ptr by the centre and by the subscription's user data. The mutex guards
// observers and next; connection and subscription are set in the constructor.
struct DistributedNotifications::State {
    GDBusConnection *connection = nullptr;
    guint subscription = 0;
    std::mutex mutex;
    struct Observer {
        Token token;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Observer> observers;
    Token next = 1;

    // Handlers are collected under the lock but called after it is released, so a handler may add
    // or remove observers without deadlocking on the mutex. The copied pointers keep a handler
    // alive if it is removed meanwhile, so it can still be called once for a notification already
    // being delivered.
    void deliver(const std::string &name, const std::string &payload)
    {
        std::vector<std::shared_ptr<Handler>> handlers;
        {
            std::lock_guard lock(mutex);
            for (const Observer &observer : observers)
                if (observer.name.empty() || observer.name == name)
                    handlers.push_back(observer.handler);
        }
        for (const auto &handler : handlers)
            (*handler)(name, payload);
    }
};

namespace {

using State = DistributedNotifications::State;

void onSignal(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
              GVariant *parameters, gpointer userData)
{
    // The format string used below must match the variant's type, so a signal of another shape is
    // dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")))
        return;
    const gchar *name = nullptr;
    const gchar *payload = nullptr;
    g_variant_get(parameters, "(&s&s)", &name, &payload);
    std::weak_ptr<State> weak = *static_cast<std::shared_ptr<State> *>(userData);
    // The "&s" format lends pointers into the variant, which may be freed before a queued call
    // runs, hence the copies. The weak pointer lets such a call do nothing once the State is gone.
    std::string nameCopy = name, payloadCopy = payload;
    auto run = [weak, nameCopy, payloadCopy] {
        if (auto state = weak.lock())
            state->deliver(nameCopy, payloadCopy);
    };
    if (MainQueue::isMainThread())
        run();
    else
        MainQueue::async(run);
}

// Runs when GDBus has finished with the subscription's user data, and drops the share of the State
// allocated in the constructor.
void releaseState(gpointer userData)
{
    delete static_cast<std::shared_ptr<State> *>(userData);
}

} // namespace

DistributedNotifications &DistributedNotifications::defaultCenter()
{
    // Allocated once and not deleted, so it stays usable while other static objects are destroyed
    // at exit.
    static DistributedNotifications *centre = [] {
        GError *error = nullptr;
        GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) {
            logOnce("no session bus", error);
            g_clear_error(&error);
        }
        auto *made = new DistributedNotifications(bus);
        // The constructor took its own reference, so the one from g_bus_get_sync is given back.
        if (bus)
            g_object_unref(bus);
        return made;
    }();
    return *centre;
}

DistributedNotifications::DistributedNotifications(GDBusConnection *connection)
    : state_(std::make_shared<State>())
{
    if (!connection) {
        logOnce("no connection", nullptr);
        return;
    }
    state_->connection = G_DBUS_CONNECTION(g_object_ref(connection));
    // Signals reach the subscriber through the main context, which also runs the observers;
    // a centre made on another thread hops there in onSignal.
    state_->subscription = g_dbus_connection_signal_subscribe(
        connection, nullptr, interfaceName, signalName, objectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        onSignal, new std::shared_ptr<State>(state_), releaseState);
}

DistributedNotifications::~DistributedNotifications()
{
    {
        // The bus may still hold the state for a signal in flight; it must find no one.
        std::lock_guard lock(state_->mutex);
        state_->observers.clear();
    }
    if (state_->connection) {
        g_dbus_connection_signal_unsubscribe(state_->connection, state_->subscription);
        g_object_unref(state_->connection);
    }
}

bool DistributedNotifications::hasBus() const
{
    // A connection that closed later still has its pointer, so both are checked.
    return state_->connection && !g_dbus_connection_is_closed(state_->connection);
}

DistributedNotifications::Token DistributedNotifications::addObserver(const std::string &name,
                                                                      Handler handler)
{
    std::lock_guard lock(state_->mutex);
    // Tokens count up from 1 and are not reused after removal, so an old token can't remove a
    // newer observer.
    const Token token = state_->next++;
    state_->observers.push_back({token, name, std::make_shared<Handler>(std::move(handler))});
    return token;
}

void DistributedNotifications::removeObserver(Token token)
{
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->observers, [&](const State::Observer &o) { return o.token == token; });
}

bool DistributedNotifications::post(const std::string &name, const std::string &payload)
{
    if (!state_->connection) {
        logOnce("no connection", nullptr);
        return false;
    }
    // D-Bus strings must be UTF-8. With an explicit length the check also refuses embedded NULs,
    // so c_str() below carries the whole text.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ||
        !g_utf8_validate(payload.data(), static_cast<gssize>(payload.size()), nullptr)) {
        g_message("Distributed notification \"%s\" not sent: name or payload is not UTF-8",
                  g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ? name.c_str()
                                                                                          : "?");
        return false;
    }
    GError *error = nullptr;
    // The null destination makes it a broadcast. Success here only means that the message was
    // queued, which is why a flush follows.
    const bool sent =
        g_dbus_connection_emit_signal(state_->connection, nullptr, objectPath, interfaceName, signalName,
                                      g_variant_new("(ss)", name.c_str(), payload.c_str()), &error);
    if (!sent) {
        g_message("Distributed notification \"%s\" not sent: %s", name.c_str(), error->message);
        g_clear_error(&error);
        return false;
    }
    // Delivered at once, even when the process ends right after posting.
    g_dbus_connection_flush(state_->connection, nullptr, nullptr, nullptr);
    return true;
}

} // namespace Platform
