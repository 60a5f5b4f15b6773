/*
 * Gives the base view's drawing a rounded clip whose corner radii are half the width and half the
 * height, so the four arcs meet as an ellipse.
 */
#include "Client/LibraryViews/Controls/VDRoundSimpleImageView.hpp"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

int VDRoundSimpleImageView::pushClip(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    const float width = float(get_width());
    const float height = float(get_height());
    GskRoundedRect ellipse;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    const graphene_size_t corner = GRAPHENE_SIZE_INIT(width / 2, height / 2);
    gsk_rounded_rect_init(&ellipse, &bounds, &corner, &corner, &corner, &corner);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &ellipse);
    // Must equal the number of pushes made above, since the base class pops this many.
    return 1;
}
