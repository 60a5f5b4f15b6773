/*
 * Checks on which thread, and when, two kinds of calls arrive. Notifications reach their observers
 * on the posting thread before the post returns, whatever the function names say. Delegate calls
 * are queued and need a running main loop, so those tests turn the loop until the value arrives.
 */
#include "Client/Foundation/NSNotificationCenterEx.hpp"
#include "Client/Foundation/SidebarStrings.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;

TEST(NSNotificationCenterEx, PostsAtOnceOnTheCallersThread)
{
    NotificationCenter centre;
    std::thread::id observedOn;
    std::string game;
    const int sender = 0;
    centre.addObserver("VDGameReady", [&](const Notification &n) {
        observedOn = std::this_thread::get_id();
        game = n.userInfo.count("guid") ? n.userInfo.at("guid").stringValue() : "";
    });
    std::thread worker([&] {
        NSNotificationCenterEx::postNotificationOnMainThreadName(centre, "VDGameReady", &sender, {{"guid", "g1"}});
        // Read on the worker itself, so a delivery queued for another thread would not have
        // happened yet.
        EXPECT_EQ(observedOn, std::this_thread::get_id()); // before the call returned
        EXPECT_EQ(game, "g1");
    });
    worker.join();
    // A default id matches no running thread, so a value left from the previous post cannot
    // satisfy the next check.
    observedOn = {};
    NSNotificationCenterEx::postNotificationOnMainThreadName(centre, "VDGameReady", nullptr);
    EXPECT_EQ(observedOn, std::this_thread::get_id());
    observedOn = {};
    NSNotificationCenterEx::postNotificationOnMainThread(centre, Notification{"VDGameReady", {}, nullptr, {}});
    EXPECT_EQ(observedOn, std::this_thread::get_id());
}

TEST(SidebarStrings, QueuedCallRunsLaterOnTheMainThread)
{
    ASSERT_TRUE(MainQueue::isMainThread());
    int received = 0;
    bool onMain = false;
    std::function<void(int)> delegate = [&](int value) {
        received = value;
        onMain = MainQueue::isMainThread();
    };
    // The queued call writes to locals through references, so the loop has to deliver it before
    // the test ends.
    SidebarStrings::performSelectorOnMainThreadImmediatelyIfResponds(delegate, 42);
    EXPECT_EQ(received, 0); // never inline, even from the main thread
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return received == 42; }));
    EXPECT_TRUE(onMain);

    std::thread worker(
        [&] { SidebarStrings::performSelectorOnMainThreadImmediatelyIfResponds(delegate, 7); });
    worker.join();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return received == 7; }));

    // A delegate without the member: nothing happens.
    SidebarStrings::performSelectorOnMainThreadImmediatelyIfResponds(std::function<void(int)>(), 1);
    SidebarStrings::performSelectorOnMainThreadImmediatelyIfResponds(std::function<void()>());
    // Gives a wrongly queued call time to run; the first one would change the value from 7 to 1.
    OrvelleTest::runMainLoopFor(0.05);
    EXPECT_EQ(received, 7);
}

TEST(SidebarStrings, PerformBlockRunsInlineOnlyWhenImplemented)
{
    int runs = 0;
    // The second argument tells whether the delegate implements the member. A non-empty function
    // lets the block run, an empty one skips it.
    SidebarStrings::performBlock([&] { ++runs; }, std::function<void()>([] {}));
    EXPECT_EQ(runs, 1);
    SidebarStrings::performBlock([&] { ++runs; }, std::function<void()>());
    EXPECT_EQ(runs, 1);
}
