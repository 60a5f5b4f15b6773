/*
 * Measures how long the client's processes stay busy after the click on My Games and what they
 * use, then prints the figures as table rows. The order is construct, click, clicked(), awaitRest,
 * readLater: the constructor takes the processor reading that readLater subtracts, and both waits
 * count from clicked_. awaitRest and readLater each append one value per start to the vectors of
 * the AfterMyGames they are given, and return at once when uncounted is set. printAfterMyGames
 * reduces those vectors to a median or a largest value.
 */
#include "bench/window/AfterMyGames.hpp"

#include "bench/window/Clock.hpp"
#include "bench/window/TableCells.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

namespace BenchWindow {

namespace {

// The family's threads are looked at this often; the processes it has, once a second.
constexpr double lookEvery = 0.1;
constexpr double membersEvery = 1.0;
constexpr double quietFor = 1.0;

// A time already past returns at once, so a late caller goes straight on.
void sleepUntil(double time)
{
    const double left = time - now();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

} // namespace

AfterMyGamesWatch::AfterMyGamesWatch(const ProcessFamily &family)
    : family_(family), processorBefore_(family.processorSeconds())
{
}

void AfterMyGamesWatch::awaitRest(AfterMyGames &figures, double limit) const
{
    if (figures.uncounted)
        return;
    std::vector<pid_t> members = family_.members();
    double membersRead = now();
    auto run = ProcessFamily::threadNanoseconds(members);
    // Counting the start as work means a full quiet second must be watched before the family is
    // called at rest.
    double lastWork = now();
    for (;;) {
        sleepUntil(now() + lookEvery);
        const double time = now();
        // A process started between two reads of the list is seen up to about a second late; its
        // threads are then missing from run and count as work if they have used any time.
        if (time - membersRead >= membersEvery) {
            members = family_.members();
            membersRead = time;
        }
        auto fresh = ProcessFamily::threadNanoseconds(members);
        // A thread that used the processor since the last look, or one that was not there.
        for (const auto &[thread, nanoseconds] : fresh) {
            const auto before = run.find(thread);
            // A new thread with no time yet is not work, and one that has ended is not in fresh,
            // so its going is not work either.
            if (before == run.end() ? nanoseconds > 0 : nanoseconds != before->second) {
                if (std::getenv("ORVELLE_BENCH_DEBUG"))
                    std::fprintf(stderr, "bench_window: %.1f s after My Games, thread %s of %s worked %.3f ms\n",
                                 time - clicked_, ProcessFamily::nameOf(thread.first, thread.second).c_str(),
                                 ProcessFamily::nameOf(thread.first, thread.first).c_str(),
                                 double(nanoseconds - (before == run.end() ? 0 : before->second)) / 1e6);
                lastWork = time;
                break;
            }
        }
        run = std::move(fresh);
        // With the click at 100.0 and work last seen at 103.2, the look at about 104.2 ends the
        // wait and notes 3.2, not 4.2.
        if (time - lastWork >= quietFor) {
            figures.atRest.push_back(std::max(0.0, lastWork - clicked_));
            return;
        }
        // Tested after the quiet second, so a family that comes to rest on the last look still
        // gets its real figure.
        if (time - clicked_ > limit) {
            figures.atRest.push_back(std::numeric_limits<double>::infinity());
            return;
        }
    }
}

void AfterMyGamesWatch::readLater(AfterMyGames &figures, double after) const
{
    if (figures.uncounted)
        return;
    const double at = clicked_ + after;
    if (now() > at + 1)
        std::fprintf(stderr, "bench_window: the family's memory read %.0f s late\n", now() - at);
    sleepUntil(at);
    const FamilyMemory memory = family_.memory();
    figures.clientRss.push_back(memory.mainRss);
    figures.familyPss.push_back(memory.total());
    figures.processor.push_back(family_.processorSeconds() - processorBefore_);
}

void printAfterMyGames(const std::vector<AfterMyGamesColumn> &columns)
{
    const auto width = [&columns](std::size_t c) { return std::max<int>(12, int(columns[c].name.size())); };
    // The plain library of the same size and filter, run by the same program.
    const auto plainOf = [&columns](std::size_t c) -> const AfterMyGames * {
        for (const auto &other : columns)
            if (!other.kind.realistic && other.kind.count == columns[c].kind.count &&
                other.kind.allShown == columns[c].kind.allShown && other.bundle == columns[c].bundle)
                return other.figures;
        return nullptr;
    };
    using Values = std::vector<double> AfterMyGames::*;
    struct Row {
        const char *name;
        Values values;
        const char *format;
        const char *goal;
        // Adds a second line: the realistic column's median less that of its plain counterpart.
        bool overPlain;
        bool slowest;
    };
    const Row rows[] = {
        {"every thread at rest after My Games (s)", &AfterMyGames::atRest, "%.1f", "<= 10", false, false},
        {"  slowest start (s)", &AfterMyGames::atRest, "%.1f", "<= 10", false, true},
        {"client RSS 90 s after My Games (MiB)", &AfterMyGames::clientRss, "%.0f", "", true, false},
        {"family PSS 90 s after My Games (MiB)", &AfterMyGames::familyPss, "%.0f", "", true, false},
        {"family's processor time in those (s)", &AfterMyGames::processor, "%.1f", "", false, false},
    };
    for (const Row &row : rows) {
        std::printf("%-38s %10s", row.name, "");
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto &values = columns[c].figures->*row.values;
            std::printf(" %*s", width(c), cell(row.slowest ? largest(values) : median(values), row.format).c_str());
        }
        std::printf("  %s\n", row.goal);
        if (!row.overPlain)
            continue;
        std::printf("%-38s %10s", "  realistic over plain (MiB)", "");
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const AfterMyGames *plain = columns[c].kind.realistic ? plainOf(c) : nullptr;
            // NaN stands for a plain column or one without a plain counterpart; medians of 450 and
            // 390 give +60.
            const double over = plain ? median(columns[c].figures->*row.values) - median(plain->*row.values) : NAN;
            std::printf(" %*s", width(c), cell(over, "%+.0f").c_str());
        }
        std::printf("  %s\n", "<= +100");
    }
}

} // namespace BenchWindow
