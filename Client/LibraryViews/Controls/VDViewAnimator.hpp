#pragma once
// Runs one animation of a widget on its frame clock: each frame gets the progress (0 to
// 1); the widget is hidden when the animation ends or is stopped, so a view shown only for
// an animation goes away with it.

#include <functional>
#include <gtkmm/widget.h>

class VDViewAnimator {
  public:
    using Step = std::function<void(double progress)>;

    VDViewAnimator(Gtk::Widget &view, double durationSeconds, Step step);
    ~VDViewAnimator();
    VDViewAnimator(const VDViewAnimator &) = delete;
    VDViewAnimator &operator=(const VDViewAnimator &) = delete;

    void start();
    void stop();
    bool isRunning() const { return tick_ != 0; }

  private:
    bool onTick(const Glib::RefPtr<Gdk::FrameClock> &clock);
    void finish();

    Gtk::Widget &view_;
    double duration_;
    Step step_;
    guint tick_ = 0;
    gint64 startTime_ = -1;
};
