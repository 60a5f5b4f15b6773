#pragma once
// The rows a table has in its model until it has drawn once. GTK 4.8's list views keep up to
// two hundred rows around the visible ones and map, style and lay out every one of them,
// on screen or not, when the view is first shown. Until that first frame the model holds only
// the rows a screen can show; after it, the others join a few screenfuls a frame, then the
// whole list. The same when a list shorter than the rows the view keeps grows (a category
// after an empty one, the list a short search replaced): the view makes row widgets only for
// the rows it had (a screenful at least) before the frame, the others after it.
// Main thread only.

#include "Platform/UI/StepsAfterFrames.hpp"

#include <giomm/listmodel.h>
#include <gtkmm/slicelistmodel.h>
#include <gtkmm/widget.h>

class VDFirstShowRows {
  public:
    explicit VDFirstShowRows(const Glib::RefPtr<Gio::ListModel> &rows);
    VDFirstShowRows(const VDFirstShowRows &) = delete;
    VDFirstShowRows &operator=(const VDFirstShowRows &) = delete;

    // The rows the view gets: the same places as the list's, from the first.
    Glib::RefPtr<Gio::ListModel> model() const { return slice_; }
    // Only the first `count` rows until the view has drawn; nothing once it has.
    void limit(guint count);
    bool limited() const;
    // Every row now.
    void showAll();
    // The rest of the rows join after the view's next frame.
    void growAfterNextFrame(Gtk::Widget &view);
    // The list now holds `count` rows: fewer than the view keeps, the view gets at most that
    // many rows (`screen` at least) until the list grows; grown past them, the rest join after
    // the view's next frame, or once it shows when it is not on screen.
    void followLength(guint count, guint screen, Gtk::Widget &view);
    // Rows that fill a screen of the tallest monitor at that row height, and one more.
    static guint rowsForScreen(int rowHeight);

  private:
    // One more screenful; false once every row is in.
    bool growStep();

    Glib::RefPtr<Gtk::SliceListModel> slice_;
    guint step_ = 0;
    bool shown_ = false;
    // While the rows grow.
    Platform::StepsAfterFrames growing_;
};
