#include "Client/LibraryViews/VDFirstShowRows.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <algorithm>
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <utility>

namespace {

// Past GTK's two hundred kept rows a larger model adds no row widgets: the rest is a count.
constexpr guint rowsKeptByView = 200;
// Screenfuls added after each frame: a few frames bring every row in, none of them long.
constexpr guint screensPerStep = 4;

} // namespace

VDFirstShowRows::VDFirstShowRows(const Glib::RefPtr<Gio::ListModel> &rows)
    : slice_(Gtk::SliceListModel::create(rows, 0, G_MAXUINT))
{
}

VDFirstShowRows::~VDFirstShowRows()
{
    *alive_ = false;
    stopFollowing();
}

void VDFirstShowRows::limit(guint count)
{
    if (shown_ || clock_)
        return;
    step_ = std::max(count, 1u);
    slice_->set_size(step_);
}

bool VDFirstShowRows::limited() const
{
    return slice_->get_size() != G_MAXUINT;
}

void VDFirstShowRows::showAll()
{
    shown_ = true;
    stopFollowing();
    if (limited())
        slice_->set_size(G_MAXUINT);
}

void VDFirstShowRows::growAfterNextFrame(Gtk::Widget &view)
{
    if (!limited() || clock_)
        return;
    auto *clock = gtk_widget_get_frame_clock(view.gobj());
    if (!clock) {
        showAll();
        return;
    }
    // A step after each frame, at the main loop's usual priority: idle turns may not come for
    // a while when a large library is still being read.
    clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    handler_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock *, gpointer data) {
                                    static_cast<VDFirstShowRows *>(data)->queueStep();
                                }),
                                this);
    view.queue_draw();
}

void VDFirstShowRows::followLength(guint count, guint screen, Gtk::Widget &view)
{
    if (count < rowsKeptByView) {
        // Nothing hidden now: the view gets all the list's rows (a screenful at least), and no
        // more when it grows until its frame is drawn.
        const guint rows = std::max({count, screen, 1u});
        if (!clock_ && slice_->get_size() != rows) {
            step_ = std::max(screen, 1u);
            slice_->set_size(rows);
        }
        return;
    }
    if (limited() && slice_->get_size() < count)
        growAfterNextFrame(view);
}

void VDFirstShowRows::queueStep()
{
    if (std::exchange(stepQueued_, true))
        return;
    std::weak_ptr<bool> alive = alive_;
    Platform::MainQueue::async([this, alive] {
        if (alive.expired())
            return;
        stepQueued_ = false;
        if (!growStep())
            stopFollowing();
    });
}

void VDFirstShowRows::stopFollowing()
{
    if (!clock_)
        return;
    g_signal_handler_disconnect(clock_, handler_);
    g_object_unref(clock_);
    clock_ = nullptr;
}

bool VDFirstShowRows::growStep()
{
    if (!limited())
        return false;
    const guint size = slice_->get_size() + screensPerStep * step_;
    if (size >= rowsKeptByView) {
        showAll();
        return false;
    }
    slice_->set_size(size);
    return true;
}

guint VDFirstShowRows::rowsForScreen(int rowHeight)
{
    int tallest = 0;
    if (auto display = Gdk::Display::get_default()) {
        auto monitors = display->get_monitors();
        for (guint i = 0; monitors && i < monitors->get_n_items(); ++i)
            if (auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(i))) {
                Gdk::Rectangle area;
                monitor->get_geometry(area);
                tallest = std::max(tallest, area.get_height());
            }
    }
    if (tallest <= 0)
        tallest = 2160;
    return guint(tallest / std::max(rowHeight, 1) + 2);
}
