/*
 * Posts notifications on one session-bus connection and checks what observers on a second
 * connection hear, so each delivery crosses the bus as it would between processes. The fixture
 * opens both connections and skips its tests when either cannot be had. Observers run while the
 * main loop is pumped, so the tests that expect a delivery register, flush, pump briefly, post,
 * and then pump until a count is reached. The last test does without the fixture and gives the
 * centre no connection at all.
 */
#include "Platform/System/DistributedNotifications.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "tests/support/MainLoop.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace Platform;

namespace {

// A private connection to the session bus, as another process would have.
GDBusConnection *newSessionConnection()
{
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address)
        return nullptr;
    // The shared connection from g_bus_get_sync would be one object for the whole process, leaving
    // sender and receiver on the same connection. The message-bus flag makes GDBus say hello to
    // the bus and get a unique name.
    GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return connection;
}

// Test processes share one bus and run in parallel: names carry this process's id.
std::string uniqueName(const std::string &name)
{
    return "Test." + std::to_string(getpid()) + "." + name;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test. The
// prefix ends in a dot: process 12 looks for "Test.12." and does not take "Test.123.N" for its
// own.
bool isOurs(const std::string &name)
{
    return name.rfind(uniqueName(""), 0) == 0;
}

struct Received {
    std::string name, payload;
    bool onMainThread = false;
};

class DistributedNotificationsTest : public testing::Test {
  protected:
    void SetUp() override
    {
        senderBus = newSessionConnection();
        receiverBus = newSessionConnection();
        if (!senderBus || !receiverBus)
            GTEST_SKIP() << "no session bus";
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp too, so either pointer may still be null.
        if (senderBus)
            g_object_unref(senderBus);
        if (receiverBus)
            g_object_unref(receiverBus);
    }
    GDBusConnection *senderBus = nullptr;
    GDBusConnection *receiverBus = nullptr;
};

} // namespace

TEST_F(DistributedNotificationsTest, CarriesNameAndPayloadToObserversOfThatName)
{
    DistributedNotifications sender(senderBus);
    DistributedNotifications receiver(receiverBus);
    std::vector<Received> toggles, everything, others;
    const std::string toggle = uniqueName("OVL.Client.News.Toggle");
    const std::string unicode = uniqueName("Unicode \u00e9");
    receiver.addObserver(toggle, [&](const std::string &n, const std::string &p) {
        toggles.push_back({n, p, MainQueue::isMainThread()});
    });
    receiver.addObserver("", [&](const std::string &n, const std::string &p) {
        // Parallel test processes post on the same bus, and a stray name would push the count past
        // the 2 awaited below.
        if (isOurs(n))
            everything.push_back({n, p});
    });
    receiver.addObserver(uniqueName("Other"), [&](const std::string &n, const std::string &p) {
        others.push_back({n, p});
    });
    // Let the bus install the match rule before posting.
    g_dbus_connection_flush_sync(receiverBus, nullptr, nullptr);
    OrvelleTest::runMainLoopFor(0.1);

    // Posting from a worker thread must still reach observers on the main thread.
    std::thread worker([&] { EXPECT_TRUE(sender.post(toggle, "1")); });
    // Joining before the second post fixes the order: the toggle is everything[0] and the Unicode
    // name everything[1].
    worker.join();
    EXPECT_TRUE(sender.post(unicode, "\u2713 payload with \"quotes\""));
    // An assertion rather than an expectation, since the indexing below needs both entries to
    // exist.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return everything.size() == 2; }));

    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0].payload, "1");
    EXPECT_TRUE(toggles[0].onMainThread);
    EXPECT_EQ(everything[1].name, unicode);
    EXPECT_EQ(everything[1].payload, "\u2713 payload with \"quotes\"");
    EXPECT_TRUE(others.empty());
}

TEST_F(DistributedNotificationsTest, RemovedObserversAndDestroyedCentresHearNothing)
{
    DistributedNotifications sender(senderBus);
    auto receiver = std::make_unique<DistributedNotifications>(receiverBus);
    int removedCalls = 0, keptCalls = 0;
    const std::string name = uniqueName("N");
    const auto token =
        receiver->addObserver(name, [&](const std::string &, const std::string &) { ++removedCalls; });
    receiver->addObserver(name, [&](const std::string &, const std::string &) { ++keptCalls; });
    // Both observers share one name, so this shows that a token takes away its own observer and
    // leaves the other.
    receiver->removeObserver(token);
    g_dbus_connection_flush_sync(receiverBus, nullptr, nullptr);
    OrvelleTest::runMainLoopFor(0.1);

    sender.post(name, "");
    // The observer that was kept acts as the signal that delivery happened; only then does a zero
    // for the removed one mean anything.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return keptCalls == 1; }));
    EXPECT_EQ(removedCalls, 0);

    // A signal already on its way must not reach a destroyed centre.
    sender.post(name, "late");
    // The loop has not run since the post, so a delivery could only come after the centre is gone.
    // The 0.3 seconds give it time to show up as a second call.
    receiver.reset();
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_EQ(keptCalls, 1);
}

TEST_F(DistributedNotificationsTest, RefusesTextThatIsNotUtf8)
{
    DistributedNotifications sender(senderBus);
    // The byte 0xff never occurs in UTF-8, and 0xc3 below opens a two-byte sequence that ends too
    // soon. Payload and name are each tried with the other one valid.
    EXPECT_FALSE(sender.post("N", std::string("\xff\xfe", 2)));
    EXPECT_FALSE(sender.post(std::string("\xc3", 1), "x"));
}

TEST(DistributedNotifications, WithoutABusPostsFailQuietly)
{
    DistributedNotifications centre(nullptr);
    EXPECT_FALSE(centre.hasBus());
    centre.addObserver("N", [](const std::string &, const std::string &) { FAIL(); });
    EXPECT_FALSE(centre.post("N", "x"));
    OrvelleTest::runMainLoopFor(0.05);
}
