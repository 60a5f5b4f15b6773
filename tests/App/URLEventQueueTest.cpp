/*
 * Exercises a queue of links that holds what it is given until it is resumed, then hands the links
 * to one handler in turn. The tests that build their own queue pass a handler that records its
 * calls, add links, and run the main loop to give delivery the chance to happen. The last test
 * uses the queue shared by the whole process, so it empties that queue first and then watches its
 * count while an application delegate comes and goes.
 */
#include "Client/App/VDAppDelegate.hpp"
#include "Client/App/VDURLEventQueue.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <thread>

TEST(URLEventQueue, HoldsLinksUntilResumedThenRunsThemInOrderOnTheMainThread)
{
    std::vector<std::string> handled;
    bool allOnMain = true;
    VDURLEventQueue queue([&](const std::string &url) {
        allOnMain = allOnMain && Platform::MainQueue::isMainThread();
        handled.push_back(url);
    });
    queue.addURL("orvelle://run/100");
    // Joining the thread at once completes its add before the next one, so the expected order is
    // fixed although two threads take part.
    std::thread([&] { queue.addURL("orvelle://run/200"); }).join();
    queue.addURL("https://example.com/");
    queue.addURL("file:///etc/passwd");
    // Of the five links added, three count: the https and file ones are left out, and the scheme
    // matches in capitals too.
    queue.addURL("ORVELLE://run/300");
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(queue.count(), 3u);

    queue.resume();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return handled.size() == 3; }));
    EXPECT_EQ(handled,
              (std::vector<std::string>{"orvelle://run/100", "orvelle://run/200", "ORVELLE://run/300"}));
    EXPECT_TRUE(allOnMain);

    queue.addURL("orvelle://run/400");
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return handled.size() == 4; }));
}

TEST(URLEventQueue, OneLinkAtATimeEvenWhenAHandlerRunsTheLoop)
{
    int running = 0, most = 0;
    std::vector<std::string> handled;
    // The handler is made before the queue exists, so it reaches the queue through this pointer,
    // which must be set before resume().
    VDURLEventQueue *self = nullptr;
    VDURLEventQueue queue([&](const std::string &url) {
        most = std::max(most, ++running);
        if (url == "orvelle://run/0")
            self->addURL("orvelle://run/5");
        // Running the loop inside the handler gives a second delivery its chance to start; if one
        // did, `running` would reach 2 and `most` would keep that.
        OrvelleTest::runMainLoopFor(0.02);
        handled.push_back(url);
        --running;
    });
    self = &queue;
    for (int i = 0; i < 5; ++i)
        queue.addURL("orvelle://run/" + std::to_string(i));
    queue.resume();
    // Five links were added before resume() and one by the first handler call, which makes six;
    // the late one comes behind 1 to 4.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return handled.size() == 6; }));
    EXPECT_EQ(most, 1);
    EXPECT_EQ(handled.front(), "orvelle://run/0");
    EXPECT_EQ(handled.back(), "orvelle://run/5");
}

TEST(URLEventQueue, CancelledAndDestroyedQueuesRunNothing)
{
    int handled = 0;
    {
        VDURLEventQueue queue([&](const std::string &) { ++handled; });
        queue.addURL("orvelle://run/1");
        queue.cancelAll();
        queue.resume();
        // The queue is already resumed here, but it is destroyed at the end of the block, before
        // the loop next runs.
        queue.addURL("orvelle://run/2");
    }
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_EQ(handled, 0);
}

// A link that the desktop hands over during the start-up waits for the launch; an
// application that ends before then drops it rather than hand it to a library that is gone.
TEST(URLEventQueue, TheApplicationsEndDropsTheLinksStillWaiting)
{
    auto application =
        Gtk::Application::create("net.orvelle.test.urlteardown", Gio::Application::Flags::NON_UNIQUE);
    VDURLEventQueue::shared().cancelAll();
    {
        VDAppDelegate delegate(*application, {});
        delegate.handleURLEvent("orvelle://run/9");
        EXPECT_EQ(VDURLEventQueue::shared().count(), 1u);
    }
    EXPECT_EQ(VDURLEventQueue::shared().count(), 0u);
}
