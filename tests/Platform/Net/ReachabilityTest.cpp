/*
 * Checks that both reachability sources deliver status through the callback given to start, later
 * from the main loop and not inside start itself. The manual source is driven by setStatus, so its
 * exact reports can be compared; the network monitor can only be compared with its own status().
 */
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/Net/NetworkMonitorReachability.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <vector>

using namespace Platform;
using Status = Reachability::Status;

TEST(Reachability, ManualReportsOnMainThreadLaterAndStopsSilencesQueuedReports)
{
    ManualReachability reachability(Status::Reachable);
    std::vector<Status> reports;
    bool allOnMain = true;
    reachability.start([&](Status s) {
        allOnMain = allOnMain && MainQueue::isMainThread();
        reports.push_back(s);
    });
    EXPECT_TRUE(reports.empty());
    reachability.setStatus(Status::NotReachable);
    reachability.setStatus(Status::NotReachable);
    EXPECT_EQ(reachability.status(), Status::NotReachable);
    // Three reports are due: the Reachable state held at start, then one for each setStatus. The
    // repeated NotReachable counts too, so equal statuses must not be merged.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports, (std::vector<Status>{Status::Reachable, Status::NotReachable, Status::NotReachable}));
    EXPECT_TRUE(allOnMain);

    reachability.setStatus(Status::Reachable);
    // The loop has not run since setStatus, so its report is still queued and stop must drop it.
    reachability.stop();
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_EQ(reports.size(), 3u);
}

TEST(Reachability, NetworkMonitorReportsItsCurrentStateOnStart)
{
    // The machine's real network state is unknown here; only the contract can be checked.
    NetworkMonitorReachability reachability;
    std::vector<Status> reports;
    reachability.start([&](Status s) { reports.push_back(s); });
    EXPECT_TRUE(reports.empty());
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports.front(), reachability.status());
    reachability.stop();
}
