/*
 * Checks that posting a notification calls its observers synchronously on the posting thread,
 * filtered by name and sender, and that work handed to the main queue runs later on the main
 * thread. The notification tests need no event loop, since delivery has ended when post returns.
 * The main queue tests have to turn the loop themselves before queued work can run.
 */
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;

TEST(NotificationCenter, DeliversOnPostersThreadBeforeReturning)
{
    NotificationCenter centre;
    std::thread::id seen;
    auto token = centre.addObserver("Ping", [&](const Notification &) { seen = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        centre.post("Ping");
        EXPECT_EQ(seen, poster);
    });
    t.join();
    centre.removeObserver(token);
    // Cleared first, so that the id stays at its default, which names no thread, only if the
    // removed observer was not called.
    seen = {};
    centre.post("Ping");
    EXPECT_EQ(seen, std::thread::id{});
}

TEST(NotificationCenter, FiltersByNameAndSender)
{
    NotificationCenter centre;
    int a = 0, b = 0, all = 0;
    int senderA = 0, senderB = 0;
    centre.addObserver("N", [&](const Notification &) { ++a; }, &senderA);
    centre.addObserver("N", [&](const Notification &) { ++b; });
    centre.addObserver("", [&](const Notification &) { ++all; });
    centre.post("N", &senderA);
    centre.post("N", &senderB);
    centre.post("Other");
    // Of the three posts, a hears senderA's N, b hears N from both senders, and the observer with
    // the empty name hears Other as well.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(all, 3);
}

TEST(NotificationCenter, ObserverMayRemoveItselfWhileHandling)
{
    NotificationCenter centre;
    int calls = 0;
    NotificationCenter::Token token = 0;
    token = centre.addObserver("N", [&](const Notification &) {
        ++calls;
        centre.removeObserver(token);
    });
    centre.post("N");
    centre.post("N");
    EXPECT_EQ(calls, 1);
}

TEST(MainQueue, AsyncNeverRunsInline)
{
    ASSERT_TRUE(MainQueue::isMainThread());
    bool ran = false;
    MainQueue::async([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return ran; }));
}

TEST(MainQueue, WorkFromOtherThreadsRunsOnMainThread)
{
    bool onMain = false, done = false;
    std::thread t([&] {
        EXPECT_FALSE(MainQueue::isMainThread());
        MainQueue::async([&] {
            onMain = MainQueue::isMainThread();
            done = true;
        });
    });
    t.join();
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return done; }));
    EXPECT_TRUE(onMain);
}
