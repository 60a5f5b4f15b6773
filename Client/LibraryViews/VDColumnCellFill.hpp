#pragma once
// The table's columns get their cells one column at a time. GTK makes and binds a cell per
// column for two hundred rows once a column view has its model, shown or not (about a
// quarter of a second at a start with a large library). A column waiting here is hidden, so
// its rows have no cells yet; showing it makes its cells for every row in one step (GTK 4.8
// does not remake cells for a factory set later, but does for a column shown).
// Main thread only.

#include <gtkmm/columnviewcolumn.h>
#include <vector>

class VDColumnCellFill {
  public:
    void defer(const Glib::RefPtr<Gtk::ColumnViewColumn> &column)
    {
        column->set_visible(false);
        waiting_.push_back(column);
    }
    // Fills the first column still waiting; false when none waits.
    bool fillNext()
    {
        if (waiting_.empty())
            return false;
        const auto column = waiting_.front();
        waiting_.erase(waiting_.begin());
        column->set_visible(true);
        return true;
    }
    void fillAll()
    {
        while (fillNext()) {
        }
    }

  private:
    std::vector<Glib::RefPtr<Gtk::ColumnViewColumn>> waiting_;
};
