/*
 * Paints an optional solid colour over the box's whole area, then lets Gtk::Box draw the children.
 */
#include "Client/LibraryViews/Controls/VDColoredView.hpp"

#include <gtkmm/snapshot.h>

VDColoredView::VDColoredView(Gtk::Orientation orientation, int spacing)
    : Glib::ObjectBase("VDColoredView"), Gtk::Box(orientation, spacing)
{
}

void VDColoredView::setBackgroundColor(std::optional<Gdk::RGBA> color)
{
    backgroundColor_ = std::move(color);
    queue_draw();
}

void VDColoredView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    if (backgroundColor_) {
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        snapshot->append_color(*backgroundColor_, &bounds);
    }
    // Comes last because later drawing lies on top; called before the fill, it would leave the
    // children hidden under the colour.
    Gtk::Box::snapshot_vfunc(snapshot);
}
