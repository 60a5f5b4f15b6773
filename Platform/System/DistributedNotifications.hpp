#pragma once
// Named notifications with a string payload between processes, sent as D-Bus signals on the
// session bus. Observers run on the main thread. Without a bus the centre logs once, posts
// go nowhere and observers hear nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace Platform {

class DistributedNotifications {
  public:
    static constexpr const char *objectPath = "/net/orvelle/DistributedNotifications";
    static constexpr const char *interfaceName = "net.orvelle.DistributedNotifications";
    static constexpr const char *signalName = "Notification";

    using Handler = std::function<void(const std::string &name, const std::string &payload)>;
    using Token = std::uint64_t;

    // The process-wide centre on the shared session-bus connection.
    static DistributedNotifications &defaultCenter();

    // A centre on the given connection (a reference is taken); nullptr means "no bus".
    explicit DistributedNotifications(GDBusConnection *connection);
    ~DistributedNotifications();
    DistributedNotifications(const DistributedNotifications &) = delete;
    DistributedNotifications &operator=(const DistributedNotifications &) = delete;

    // Observes `name` (empty: every name) from any process, this one included.
    Token addObserver(const std::string &name, Handler handler);
    void removeObserver(Token token);

    // Sends the notification at once; false when there is no bus or the name or payload is
    // not valid UTF-8.
    bool post(const std::string &name, const std::string &payload);

    bool hasBus() const;

    struct State; // shared with the bus callbacks, which may outlive a removed observer

  private:
    std::shared_ptr<State> state_;
};

} // namespace Platform
