#pragma once
// Tells which column a column view sorts by and in which direction. GTK 4.8 cannot name
// its primary sort column, so every sortable column gets a probe sorter that only orders
// two marker items and notes that it was asked; comparing the markers once with the view's
// sorter asks the primary column first, and its answer's sign is the direction.

#include <gtkmm/sorter.h>
#include <list>
#include <optional>
#include <string>

struct VDColumnSort {
    std::string columnID;
    bool ascending = true;
    bool operator==(const VDColumnSort &) const = default;
};

class VDColumnSortProbe {
  public:
    VDColumnSortProbe();
    VDColumnSortProbe(const VDColumnSortProbe &) = delete;
    VDColumnSortProbe &operator=(const VDColumnSortProbe &) = delete;

    // The sorter to give the column of that identifier.
    Glib::RefPtr<Gtk::Sorter> sorterFor(const std::string &columnID);
    // The view's primary sort as its sorter now stands; nullopt when it sorts by nothing.
    std::optional<VDColumnSort> primarySort(const Glib::RefPtr<Gtk::Sorter> &viewSorter);

  private:
    struct Probe {
        VDColumnSortProbe *owner;
        std::string columnID;
    };
    static int compare(gconstpointer a, gconstpointer b, gpointer probe);

    Glib::RefPtr<Glib::Object> first_;
    Glib::RefPtr<Glib::Object> second_;
    std::list<Probe> probes_; // stable addresses for the sorters' user data
    std::optional<std::string> asked_;
};
