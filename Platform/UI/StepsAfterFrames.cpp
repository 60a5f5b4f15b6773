/*
 * Runs the stored step after painted frames: the frame clock's after-paint signal queues it on the
 * main queue, so it never runs inside the paint itself. The step's answer decides whether the
 * handler stays connected, and the held clock doubles as the mark of running. Queued blocks carry
 * a weak reference to a flag, so one that outlives the object does nothing.
 */
#include "Platform/UI/StepsAfterFrames.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <utility>

namespace Platform {

StepsAfterFrames::~StepsAfterFrames()
{
    *alive_ = false;
    stop();
}

void StepsAfterFrames::start(Gtk::Widget &view, std::function<bool()> step)
{
    stop();
    step_ = std::move(step);
    auto *clock = gtk_widget_get_frame_clock(view.gobj());
    if (!clock) {
        while (step_())
            ;
        return;
    }
    clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    handler_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock *, gpointer data) {
                                    static_cast<StepsAfterFrames *>(data)->queueStep();
                                }),
                                this);
    // Asks for a frame, as an idle view might otherwise not paint and the first step would not
    // come.
    view.queue_draw();
}

void StepsAfterFrames::stop()
{
    if (!clock_)
        return;
    g_signal_handler_disconnect(clock_, handler_);
    g_object_unref(clock_);
    clock_ = nullptr;
}

void StepsAfterFrames::queueStep()
{
    // Three frames painted before the queued turn comes still give one step.
    if (std::exchange(stepQueued_, true))
        return;
    std::weak_ptr<bool> alive = alive_;
    if (turn_ == Turn::Usual) {
        MainQueue::async([this, alive] {
            if (!alive.expired())
                runStep();
        });
        return;
    }
    // Whichever comes first: an idle turn, or the latest moment.
    auto ran = std::make_shared<bool>(false);
    // Both calls share `ran`, so the second to arrive finds it true and does nothing.
    const auto once = [this, alive, ran] {
        if (!alive.expired() && !std::exchange(*ran, true))
            runStep();
    };
    MainQueue::asyncWhenIdle(once);
    MainQueue::after(longestWait, once);
}

void StepsAfterFrames::runStep()
{
    stepQueued_ = false;
    // Stopped since the frame, or started anew with a step of its own.
    if (clock_ && !step_())
        stop();
}

} // namespace Platform
