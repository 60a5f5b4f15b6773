#pragma once
// Work done a step after each frame a widget's window paints, so that no frame waits for all
// of it. A step runs at the main loop's usual priority (idle turns may not come while a large
// library is read) and says whether another is wanted; steps that may wait run once the main
// loop has nothing else to do (what arrived for the frame to come goes first), but no later
// than a moment after their frame. A widget with no frame clock (not yet realized) gets every
// step at once. Main thread only.

#include <gtkmm/widget.h>

#include <functional>
#include <memory>

namespace Platform {

class StepsAfterFrames {
public:
    enum class Turn { Usual, WhenIdle };
    explicit StepsAfterFrames(Turn turn = Turn::Usual) : turn_(turn) {}
    // How long after its frame a step that waits for an idle turn runs at the latest.
    static constexpr double longestWait = 0.1;
    ~StepsAfterFrames();
    StepsAfterFrames(const StepsAfterFrames &) = delete;
    StepsAfterFrames &operator=(const StepsAfterFrames &) = delete;

    // Steps after the view's next frames until `step` answers false, in place of any before.
    void start(Gtk::Widget &view, std::function<bool()> step);
    void stop();
    bool running() const { return clock_ != nullptr; }

private:
    void queueStep();
    void runStep();

    const Turn turn_;
    std::function<bool()> step_;
    // While running: the view's frame clock (held) and the handler on it.
    GdkFrameClock *clock_ = nullptr;
    gulong handler_ = 0;
    bool stepQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Platform
