/*
 * Drives Power with sleep and wake signals and records what its two callbacks do. One source hands
 * its delivery function to the test, which can then call it from the main thread or from a worker;
 * the other listens on a message bus, where the test itself plays logind. A signal from a worker
 * reaches the callbacks only while the main loop runs, so the tests run the loop before they look
 * for an effect.
 */
#include "Platform/System/Power.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "tests/support/MainLoop.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <thread>

using namespace Platform;

namespace {

// A source the test fires by hand, from whatever thread it likes.
class HandSource : public Power::SleepSignalSource {
  public:
    // The source is given away to Power, so the delivery function goes into a variable of the
    // test, which must still exist when start is called.
    explicit HandSource(std::function<void(bool)> *out) : out_(out) {}
    void start(std::function<void(bool)> deliver) override { *out_ = std::move(deliver); }

  private:
    std::function<void(bool)> *out_;
};

struct Seen {
    std::vector<std::string> events;
    // Once false it stays false, since each callback ands its own thread check into it.
    bool allOnMain = true;
    Power::Callback note(const char *what)
    {
        // The callback holds a pointer to this Seen, which must therefore outlive the Power and
        // stay where it is.
        return [this, what] {
            events.push_back(what);
            allOnMain = allOnMain && MainQueue::isMainThread();
        };
    }
};

// A private message bus of our own, standing in for the system bus.
class PrivateBus {
  public:
    PrivateBus()
    {
        GError *error = nullptr;
        // With --nofork the daemon remains the very process started here, so the destructor can
        // kill it; --print-address=1 writes the address to standard output, the pipe read below.
        daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session",
                                   "--nofork", "--print-address=1", nullptr);
        if (!daemon_) {
            g_error_free(error);
            return;
        }
        GDataInputStream *lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
        // Waits until the daemon has printed its address. If it ends without printing one, line is
        // null and the address stays empty, which makes the bus test skip.
        char *line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
        if (line)
            address_ = line;
        g_free(line);
        g_object_unref(lines);
    }
    ~PrivateBus()
    {
        if (daemon_) {
            g_subprocess_force_exit(daemon_);
            g_subprocess_wait(daemon_, nullptr, nullptr);
            g_object_unref(daemon_);
        }
    }
    const std::string &address() const { return address_; }

  private:
    GSubprocess *daemon_ = nullptr;
    std::string address_;
};

} // namespace

TEST(Power, CallsWillSleepAndDidWakeOnTheMainThread)
{
    std::function<void(bool)> fire;
    Seen seen;
    auto power =
        std::make_unique<Power>(seen.note("sleep"), seen.note("wake"), std::make_unique<HandSource>(&fire));
    ASSERT_TRUE(fire);
    fire(true); // on the main thread: at once
    EXPECT_EQ(seen.events, std::vector<std::string>{"sleep"});
    std::thread([&] { fire(false); }).join(); // a worker: hops to the main thread
    // Still one event: the worker's call is only queued, and the main loop has not run since.
    EXPECT_EQ(seen.events.size(), 1u);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return seen.events.size() == 2; }));
    EXPECT_EQ(seen.events.back(), "wake");
    EXPECT_TRUE(seen.allOnMain);

    // Queued from a worker, then the observer goes: nothing may be called.
    std::thread([&] { fire(true); }).join();
    auto stale = fire;
    power.reset();
    // This call comes on the main thread, where a living observer would be called at once, so a
    // late direct call is covered as well as the queued one.
    stale(false);
    OrvelleTest::runMainLoopFor(0.05);
    EXPECT_EQ(seen.events.size(), 2u);
}

TEST(Power, HearsPrepareForSleepFromLogindOnABus)
{
    PrivateBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    Seen seen;
    Power power(seen.note("sleep"), seen.note("wake"), Power::busSource(bus.address()));

    // Stand in for logind: own its name and emit its signal.
    GError *error = nullptr;
    // The message bus flag makes the connection introduce itself to the daemon and get a unique
    // name, which it needs before it may request logind's.
    GDBusConnection *logind = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_TRUE(logind) << error->message;
    GVariant *reply = g_dbus_connection_call_sync(logind, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.login1", 0u),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_TRUE(reply) << error->message;
    g_variant_unref(reply);
    auto emit = [&](bool goingToSleep) {
        // Without a destination the signal is a broadcast: it reaches whoever is subscribed at
        // that moment and is lost to an observer that subscribes later.
        g_dbus_connection_emit_signal(logind, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", goingToSleep), nullptr);
        // Emitting only queues the message; the flush waits until it has been written out.
        g_dbus_connection_flush_sync(logind, nullptr, nullptr);
    };
    // The observer subscribes asynchronously; repeat until it listens.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] {
        if (seen.events.empty())
            emit(true);
        OrvelleTest::runMainLoopFor(0.02);
        return !seen.events.empty();
    }));
    seen.events.clear();
    emit(false);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !seen.events.empty(); }));
    EXPECT_EQ(seen.events, std::vector<std::string>{"wake"});
    EXPECT_TRUE(seen.allOnMain);
    g_object_unref(logind);
}

TEST(Power, WithoutABusNothingHappens)
{
    Seen seen;
    {
        Power power(seen.note("sleep"), seen.note("wake"),
                    Power::busSource("unix:path=/nonexistent/orvelle-bus"));
        OrvelleTest::runMainLoopFor(0.1);
    }
    // Destroyed before its connection attempt could finish.
    {
        Power power(seen.note("sleep"), seen.note("wake"),
                    Power::busSource("unix:path=/nonexistent/orvelle-bus"));
    }
    // The loop runs while Seen still exists, so a callback from the abandoned attempt would be
    // recorded.
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_TRUE(seen.events.empty());
}
