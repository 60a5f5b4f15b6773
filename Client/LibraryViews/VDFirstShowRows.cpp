#include "Client/LibraryViews/VDFirstShowRows.hpp"

#include <algorithm>
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>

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

void VDFirstShowRows::limit(guint count)
{
    if (shown_ || growing_.running())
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
    growing_.stop();
    if (limited())
        slice_->set_size(G_MAXUINT);
}

void VDFirstShowRows::growAfterNextFrame(Gtk::Widget &view)
{
    if (!limited() || growing_.running())
        return;
    growing_.start(view, [this] { return growStep(); });
}

void VDFirstShowRows::followLength(guint count, guint screen, Gtk::Widget &view)
{
    if (count < rowsKeptByView) {
        // Nothing hidden now: the view gets all the list's rows (a screenful at least), and no
        // more when it grows until its frame is drawn.
        const guint rows = std::max({count, screen, 1u});
        if (!growing_.running() && slice_->get_size() != rows) {
            step_ = std::max(screen, 1u);
            slice_->set_size(rows);
        }
        return;
    }
    // A view not on screen has no frame to wait for: it makes none of the rest until it shows,
    // and its first frame there lets them join.
    if (limited() && slice_->get_size() < count && view.get_mapped())
        growAfterNextFrame(view);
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
