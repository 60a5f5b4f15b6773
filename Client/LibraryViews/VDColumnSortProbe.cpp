/*
 * Finds a column view's primary sort by comparing two marker objects through the view's own
 * sorter. Each column's probe sorter notes its identifier if it is the first asked, and the sign
 * of the result gives the direction.
 */
#include "Client/LibraryViews/VDColumnSortProbe.hpp"

#include "Platform/UI/SharedObjectListModel.hpp"

#include <gtk/gtk.h>

// The markers wrap nothing; only their addresses matter.
VDColumnSortProbe::VDColumnSortProbe()
    : first_(Platform::SharedObjectItem::create(nullptr)),
      second_(Platform::SharedObjectItem::create(nullptr))
{
}

int VDColumnSortProbe::compare(gconstpointer a, gconstpointer b, gpointer data)
{
    auto *probe = static_cast<Probe *>(data);
    VDColumnSortProbe &self = *probe->owner;
    if (!self.asked_)
        self.asked_ = probe->columnID;
    // Only the markers are ever compared: the first before the second.
    if (a == b)
        return GTK_ORDERING_EQUAL;
    return a == self.first_->gobj() ? GTK_ORDERING_SMALLER : GTK_ORDERING_LARGER;
}

Glib::RefPtr<Gtk::Sorter> VDColumnSortProbe::sorterFor(const std::string &columnID)
{
    // The sorter keeps a bare pointer to this entry and frees nothing, so this object must outlive
    // the sorters it hands out.
    Probe &probe = probes_.emplace_back(Probe{this, columnID});
    GtkCustomSorter *sorter = gtk_custom_sorter_new(&VDColumnSortProbe::compare, &probe, nullptr);
    return Glib::wrap(GTK_SORTER(sorter)); // takes the new reference
}

std::optional<VDColumnSort> VDColumnSortProbe::primarySort(const Glib::RefPtr<Gtk::Sorter> &viewSorter)
{
    if (!viewSorter)
        return std::nullopt;
    // Other comparisons may have left a name behind.
    asked_.reset();
    const GtkOrdering order = gtk_sorter_compare(viewSorter->gobj(), first_->gobj(), second_->gobj());
    const auto column = asked_;
    asked_.reset();
    if (!column || order == GTK_ORDERING_EQUAL)
        return std::nullopt;
    // A descending column turns the probes' "smaller" into "larger", so ascending becomes false.
    return VDColumnSort{*column, order == GTK_ORDERING_SMALLER};
}
