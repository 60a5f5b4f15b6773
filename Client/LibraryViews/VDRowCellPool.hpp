#pragma once
// The cells of one table column that GTK let go of with their rows, kept for the rows it
// makes next. GTK 4.8 destroys the rows past a list's new end inside the model's change
// notice, before the frame: a large list narrowed to a few rows (a category, a search) took
// the two hundred rows kept around the view apart at once, each cell's widgets and
// controllers with it. Kept cells cost the table nothing: it made them for rows it showed,
// and makes them again when the list grows.
// Main thread only.

#include <gtk/gtk.h>
#include <vector>

class VDRowCellPool {
  public:
    VDRowCellPool() = default;
    ~VDRowCellPool();
    VDRowCellPool(const VDRowCellPool &) = delete;
    VDRowCellPool &operator=(const VDRowCellPool &) = delete;

    // A kept cell, its reference the caller's; null when none is kept.
    GtkWidget *take();
    // Keeps a cell its row lets go of (still in the row, which removes it after this).
    void keep(GtkWidget *cell);

  private:
    std::vector<GtkWidget *> cells_;
};
