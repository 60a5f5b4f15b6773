#pragma once
// The table's columns get their cell factories one at a time. GTK makes and binds a cell per
// column for two hundred rows once a column view has its model, shown or not (about a
// quarter of a second at a start with a large library): a column added without its factory
// costs only empty cells, and each column filled later makes its cells in one step.
// Main thread only.

#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/listitemfactory.h>
#include <utility>
#include <vector>

class VDColumnCellFill {
  public:
    // Holds the column's factory back until it is filled.
    void defer(const Glib::RefPtr<Gtk::ColumnViewColumn> &column, const Glib::RefPtr<Gtk::ListItemFactory> &factory)
    {
        waiting_.emplace_back(column, factory);
    }
    // Fills the first column still waiting; false when none waits.
    bool fillNext()
    {
        if (waiting_.empty())
            return false;
        auto [column, factory] = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        column->set_factory(factory);
        return true;
    }
    void fillAll()
    {
        while (fillNext()) {
        }
    }
    bool done() const { return waiting_.empty(); }

  private:
    std::vector<std::pair<Glib::RefPtr<Gtk::ColumnViewColumn>, Glib::RefPtr<Gtk::ListItemFactory>>> waiting_;
};
