#pragma once
// The rows a table keeps past its list's end while the list shrinks
// (Platform::SharedObjectListModel::setRetirer): out of sight and out of the pointer's reach,
// let go a few after each frame once the main loop is idle, so that no frame (nor what the
// change brought into sight) waits for the toolkit to take them all apart. Main thread only.

#include "Client/Games/VDGameListModel.hpp"
#include "Platform/UI/StepsAfterFrames.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <gtkmm/columnview.h>

class VDRetiringRows {
  public:
    // `retired`: told when the last row has gone.
    VDRetiringRows(Gtk::ColumnView &table, VDGameListModel &model, std::function<void()> retired);
    VDRetiringRows(const VDRetiringRows &) = delete;
    VDRetiringRows &operator=(const VDRetiringRows &) = delete;

    // Each cell the table's columns make, with the list item it is made for: a row's place
    // is read from its first cell's.
    static void noteCellOfItem(Gtk::Widget &cell, GtkListItem *item);

    // After each change of the list: hides the rows the model keeps past the list's end and
    // lets them go after the frames to come.
    void follow();
    bool retiring() const { return model_.retiring(); }
    // Every row left goes now.
    void finish();

  private:
    // Lets go of rows for a slice of a frame; false once none is left.
    bool retireSome();
    void hideRowsPast(guint end);

    Gtk::ColumnView &table_;
    VDGameListModel &model_;
    std::function<void()> retired_;
    Platform::StepsAfterFrames steps_;
};
