/*
 * Drives a step callback from a widget's frame clock. A nonzero tick_ marks a run under way;
 * start() ends an earlier run first, and both stop() and a completed run end in finish().
 */
#include "Client/LibraryViews/Controls/VDViewAnimator.hpp"

#include <algorithm>

VDViewAnimator::VDViewAnimator(Gtk::Widget &view, double durationSeconds, Step step)
    : view_(view), duration_(std::max(0.0, durationSeconds)), step_(std::move(step))
{
}

VDViewAnimator::~VDViewAnimator()
{
    if (tick_)
        view_.remove_tick_callback(tick_);
}

void VDViewAnimator::start()
{
    stop();
    view_.set_visible(true);
    startTime_ = -1;
    tick_ = view_.add_tick_callback(sigc::mem_fun(*this, &VDViewAnimator::onTick));
}

void VDViewAnimator::stop()
{
    if (!tick_)
        return;
    view_.remove_tick_callback(tick_);
    finish();
}

bool VDViewAnimator::onTick(const Glib::RefPtr<Gdk::FrameClock> &clock)
{
    const gint64 now = clock->get_frame_time();
    // The first frame sets the zero point, so a run normally begins with progress 0; with a
    // duration of 0 it gets 1 at once and ends.
    if (startTime_ < 0)
        startTime_ = now;
    // Frame times are in microseconds: 500000 into a 2-second run gives progress 0.25.
    const double elapsed = double(now - startTime_) / 1e6;
    const double progress = duration_ <= 0 ? 1.0 : std::min(1.0, elapsed / duration_);
    if (step_)
        step_(progress);
    if (progress < 1.0)
        return true;
    finish();
    return false; // GTK drops the callback
}

void VDViewAnimator::finish()
{
    tick_ = 0;
    view_.set_visible(false);
}
