/*
 * Checks the ring of breadcrumbs that CrashReporter keeps: which ones survive once it is full,
 * adding from several threads, and use of the shared reporter while the process exits.
 */
#include "Platform/System/CrashReporter.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

#include <thread>

using namespace Platform;

TEST(CrashReporter, RingKeepsTheNewestBreadcrumbsInOrder)
{
    CrashReporter reporter(3);
    EXPECT_TRUE(reporter.breadcrumbs().empty());
    for (int i = 1; i <= 5; ++i)
        reporter.addBreadcrumb({"log", BreadcrumbLevel::Info, std::to_string(i), Date::now()});
    // Five additions to a ring of three push out 1 and 2, leaving 3, 4 and 5, oldest first.
    const auto crumbs = reporter.breadcrumbs();
    ASSERT_EQ(crumbs.size(), 3u);
    EXPECT_EQ(crumbs[0].message, "3");
    EXPECT_EQ(crumbs[2].message, "5");
}

TEST(CrashReporter, AcceptsBreadcrumbsFromManyThreads)
{
    // Four threads add 4000 breadcrumbs in total, far more than 100, so the ring must end exactly
    // full.
    CrashReporter reporter(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                reporter.addBreadcrumb({"log", BreadcrumbLevel::Debug, "x", Date::now()});
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(reporter.breadcrumbs().size(), 100u);
    EXPECT_EQ(CrashReporter::shared().capacity(), CrashReporter::defaultCapacity);
}

TEST(CrashReporter, OutlivesWhatLogsDuringExit)
{
    // A fresh process, so that the shared reporter is made after the exit handler below is
    // registered, as for a logger held in a static of the application.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                // Exit handlers and static destructors run in reverse order of registration, so a
                // shared reporter destroyed in the ordinary way would already be gone here. _Exit
                // then replaces the status 3 with the verdict.
                CrashReporter::shared().addBreadcrumb({"log", BreadcrumbLevel::Info, "at exit", Date::now()});
                const auto crumbs = CrashReporter::shared().breadcrumbs();
                std::_Exit(crumbs.size() == 2 && crumbs.back().message == "at exit" ? 0 : 1);
            });
            CrashReporter::shared().addBreadcrumb({"log", BreadcrumbLevel::Info, "running", Date::now()});
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}
