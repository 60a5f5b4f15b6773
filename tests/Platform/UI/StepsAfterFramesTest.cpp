#include "Platform/UI/StepsAfterFrames.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <memory>
#include <string>
#include <vector>

using Platform::StepsAfterFrames;

namespace {

using Clock = std::chrono::steady_clock;

class StepsAfterFramesTest : public testing::Test {
  protected:
    void SetUp() override
    {
        if (!PlatformUITest::haveDisplay())
            GTEST_SKIP() << "no display";
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(200, 100);
        label = Gtk::make_managed<Gtk::Label>("rows");
        window->set_child(*label);
        window->present();
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return label->get_frame_clock() != nullptr; }));
    }

    void TearDown() override
    {
        if (window)
            window->hide();
    }

    // Calls `afterPaint` after each frame, after the steps' own handler (connected before it).
    gulong followPaints(std::function<void()> afterPaint)
    {
        paintHandler = std::move(afterPaint);
        return g_signal_connect(label->get_frame_clock()->gobj(), "after-paint",
                                G_CALLBACK(+[](GdkFrameClock *, gpointer self) {
                                    static_cast<StepsAfterFramesTest *>(self)->paintHandler();
                                }),
                                this);
    }

    std::unique_ptr<Gtk::Window> window;
    Gtk::Label *label = nullptr; // the window's
    std::function<void()> paintHandler;
};

// Rows let go of after a search must not hold back the pictures that arrived for the rows it
// brought into sight, nor wait for ever while such work keeps coming.
TEST_F(StepsAfterFramesTest, StepsThatMayWaitLetQueuedWorkGoFirstYetAreNeverHeldBackLong)
{
    StepsAfterFrames steps(StepsAfterFrames::Turn::WhenIdle);
    std::vector<std::string> order;
    Clock::time_point painted;
    int stepsRun = 0;
    steps.start(*label, [&] {
        // Only where the step came before its latest moment does the order tell anything.
        const bool early =
            Clock::now() - painted < std::chrono::duration<double>(0.8 * StepsAfterFrames::longestWait);
        order.push_back(early ? "step" : "late step");
        label->queue_draw();
        return ++stepsRun < 3;
    });
    const gulong handler = followPaints([&] {
        painted = Clock::now();
        Platform::MainQueue::async([&] { order.push_back("work"); });
    });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !steps.running(); }));
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == "step") {
            EXPECT_TRUE(i > 0 && order[i - 1] == "work") << "step " << i << " ran before the frame's work";
        }
    }
    g_signal_handler_disconnect(label->get_frame_clock()->gobj(), handler);

    // Work that never stops coming: the step runs all the same.
    bool stepRan = false;
    steps.start(*label, [&] {
        stepRan = true;
        return false;
    });
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::function<void()> more = [&] {
        if (!stepRan && Clock::now() < until)
            Platform::MainQueue::async(more);
    };
    const gulong streaming = followPaints([&] { Platform::MainQueue::async(more); });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return stepRan; }));
    EXPECT_LT(Clock::now(), until) << "the step waited for the work to end";
    g_signal_handler_disconnect(label->get_frame_clock()->gobj(), streaming);
}

} // namespace
