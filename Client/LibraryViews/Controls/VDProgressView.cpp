/*
 * Paints the track image over the whole widget, then the fill image from the left edge at the
 * width ProgressFill derives from the stored fraction.
 */
#include "Client/LibraryViews/Controls/VDProgressView.hpp"

#include "Client/LibraryViews/Controls/ProgressFill.hpp"

#include <gtkmm/snapshot.h>

VDProgressView::VDProgressView() : Glib::ObjectBase("VDProgressView")
{
    set_name("VDProgressView");
}

void VDProgressView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    const float width = float(get_width());
    const float height = float(get_height());
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    if (background_)
        snapshot->append_texture(background_, &bounds);
    const double fill = ProgressFill::progressFillWidth(percentComplete_, width);
    // A fill narrower than one pixel is left out: a width of 0.6 shows the bare track.
    if (fill >= 1 && fill_) {
        const graphene_rect_t part = GRAPHENE_RECT_INIT(0, 0, float(fill), height);
        snapshot->append_texture(fill_, &part);
    }
}
