// When the client asks the store whether it is there, on a clock the test moves: after a quiet
// minute at most, never while the requests it makes anyway tell, the window is hidden or the
// network is down; while the store is gone, after a few seconds and then less and less often,
// and at once when the person asks for a page of it.

#include "Client/Server/VDStoreWatch.hpp"
#include "tests/support/ManualTimers.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using Answer = VDStoreWatch::Answer;

// A watch whose questions the store answers at once as the test has it answer.
struct Watch {
    OrvelleTest::ManualTimers timers;
    double draw = 0;
    Answer storeAnswers = Answer::Answered;
    std::vector<double> asked; // seconds from the start
    int foundThere = 0;
    std::unique_ptr<VDStoreWatch> watch;
    double start = timers.clock.monotonicSeconds();

    explicit Watch(double jitterDraw = 0) : draw(jitterDraw)
    {
        VDStoreWatch::Configuration c;
        c.clock = &timers.clock;
        c.after = timers.after();
        c.random = [this] { return draw; };
        c.ask = [this](std::function<void(Answer)> done) {
            asked.push_back(now());
            done(storeAnswers);
        };
        c.answered = [this] { ++foundThere; };
        // As the client does: a store found gone is watched as gone.
        c.noServer = [this] { watch->lost(); };
        watch = std::make_unique<VDStoreWatch>(std::move(c));
        watch->setWindowShown(true);
        watch->start();
    }

    double now() const { return timers.clock.monotonicSeconds() - start; }

    // Asked at these seconds from the start, and at no other.
    void expectAskedAt(const std::vector<double> &times) const
    {
        ASSERT_EQ(asked.size(), times.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(asked[i], times[i], 1e-6) << i;
    }

    // The waits between the questions asked, the first from the start.
    std::vector<double> spacing() const
    {
        std::vector<double> waits;
        double last = 0;
        for (double at : asked) {
            waits.push_back(at - last);
            last = at;
        }
        return waits;
    }
};

TEST(StoreWatch, AnIdleShownWindowAsksAfterAQuietMinuteWithJitterAtMostOnceAMinute)
{
    // The jitter's draw at both ends: one question every 60 to 75 s.
    const struct {
        double draw;
        double spacing;
        std::size_t perHour;
    } cases[] = {{0, 60, 60}, {0.999, 74.985, 48}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.draw);
        Watch w(c.draw);
        w.timers.advance(3601);
        ASSERT_EQ(w.asked.size(), c.perHour);
        for (double wait : w.spacing())
            EXPECT_NEAR(wait, c.spacing, 1e-6);
    }
}

TEST(StoreWatch, RequestsTheClientMakesAnywayKeepTheStoreUnasked)
{
    Watch w;
    for (int i = 0; i < 120; ++i) {
        w.timers.advance(30);
        w.watch->heard();
    }
    EXPECT_TRUE(w.asked.empty());
    // Quiet from here: asked a minute after the last answer.
    w.timers.advance(60);
    w.expectAskedAt({3660});
}

TEST(StoreWatch, NothingIsAskedWhileTheWindowIsHiddenOrTheNetworkDown)
{
    const struct {
        const char *name;
        bool hide, networkDown, storeGone;
        // Seconds from coming back to the first question.
        double firstQuestion;
    } cases[] = {
        {"window hidden", true, false, false, 0},
        {"window hidden, store gone", true, false, true, 0},
        {"network down", false, true, false, 60},
        {"network down, store gone", false, true, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Watch w;
        if (c.storeGone)
            w.watch->lost();
        w.watch->setWindowShown(!c.hide);
        w.watch->setNetworkReachable(!c.networkDown);
        w.timers.advance(3600);
        EXPECT_TRUE(w.asked.empty());
        // Shown again, the store is asked at once: its state is an hour old.
        w.watch->setWindowShown(true);
        w.watch->setNetworkReachable(true);
        w.timers.advance(c.firstQuestion);
        w.expectAskedAt({3600 + c.firstQuestion});
    }
}

TEST(StoreWatch, AStoreGoneIsAskedAfterAFewSecondsThenTwiceAsLongUpToAMinute)
{
    const struct {
        double draw;
        double stretch;
    } cases[] = {{0, 1}, {0.999, 1.24975}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.draw);
        Watch w(c.draw);
        // Gone while idle: the quiet minute's question finds no server.
        w.storeAnswers = Answer::NoServer;
        w.timers.advance(60 * c.stretch);
        ASSERT_EQ(w.asked.size(), 1u);
        EXPECT_TRUE(w.watch->isLost());
        w.timers.advance(200 * c.stretch);
        const std::vector<double> waits = w.spacing();
        const std::vector<double> expected{60, 2, 4, 8, 16, 32, 60, 60};
        ASSERT_EQ(waits.size(), expected.size());
        for (std::size_t i = 0; i < waits.size(); ++i)
            EXPECT_NEAR(waits[i], expected[i] * c.stretch, 1e-6) << i;

        // Back: the next question finds it, and the quiet minute's cadence follows.
        w.storeAnswers = Answer::Answered;
        w.timers.advance(w.asked.back() + 60 * c.stretch - w.now() + 1e-6);
        EXPECT_FALSE(w.watch->isLost());
        EXPECT_EQ(w.foundThere, 1);
        const std::size_t atReturn = w.asked.size();
        w.timers.advance(60 * c.stretch - 0.5);
        EXPECT_EQ(w.asked.size(), atReturn);
        w.timers.advance(1);
        EXPECT_EQ(w.asked.size(), atReturn + 1);
    }
}

TEST(StoreWatch, ARequestThatFindsTheStoreGoneOrThereDecidesTheNextQuestion)
{
    Watch w;
    w.storeAnswers = Answer::NoServer;
    w.timers.advance(30);
    // A page found no server: asked again after a few seconds, not after the quiet minute.
    w.watch->lost();
    w.timers.advance(2);
    w.expectAskedAt({32});
    // A call answered meanwhile: the store is there, and asked only after a quiet minute.
    w.timers.advance(1);
    w.watch->heard();
    EXPECT_FALSE(w.watch->isLost());
    w.storeAnswers = Answer::Answered;
    w.timers.advance(59.5);
    EXPECT_EQ(w.asked.size(), 1u);
    w.timers.advance(0.5);
    w.expectAskedAt({32, 93});
    // An answer that says nothing of the store (a refused certificate): the cadence goes on.
    w.storeAnswers = Answer::Unclear;
    w.timers.advance(60);
    EXPECT_FALSE(w.watch->isLost());
    w.expectAskedAt({32, 93, 153});
}

TEST(StoreWatch, APageAskedForWhileTheStoreIsGoneAsksItAtOnceAndLeavesTheTurnsAsTheyWere)
{
    const struct {
        const char *name;
        bool gone, hidden;
        bool askedAtOnce;
    } cases[] = {
        {"gone", true, false, true},
        {"there", false, false, false},
        {"gone, window hidden", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Watch w;
        if (c.gone) {
            // Gone long enough that the next turn is a minute away.
            w.storeAnswers = Answer::NoServer;
            w.timers.advance(200);
            ASSERT_EQ(w.spacing().back(), 60);
        }
        w.timers.advance(10);
        w.watch->setWindowShown(!c.hidden);
        const std::size_t before = w.asked.size();
        // Still gone: asked, and the next turn stays a minute after the last.
        w.watch->wanted();
        EXPECT_EQ(w.asked.size(), before + (c.askedAtOnce ? 1 : 0));
        if (!c.askedAtOnce)
            continue;
        w.timers.advance(w.asked[before - 1] + 60 - w.now() - 0.5);
        EXPECT_EQ(w.asked.size(), before + 1);
        w.timers.advance(0.5);
        EXPECT_EQ(w.asked.size(), before + 2);
        // Back: asked for, it is found there at once.
        w.storeAnswers = Answer::Answered;
        w.timers.advance(10);
        w.watch->wanted();
        EXPECT_EQ(w.asked.size(), before + 3);
        EXPECT_FALSE(w.watch->isLost());
        EXPECT_EQ(w.foundThere, 1);
    }
}

} // namespace
