#include "Client/LibraryViews/Controls/VDBoxshotImageView.hpp"

#include <algorithm>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

VDBoxshotImageView::VDBoxshotImageView() : Glib::ObjectBase("VDBoxshotImageView")
{
    setDrawScaled(true);
}

void VDBoxshotImageView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    const auto &texture = image();
    if (!texture || texture->get_intrinsic_width() <= 0 || texture->get_intrinsic_height() <= 0)
        return;
    const float areaWidth = float(get_width());
    const float areaHeight = float(get_height());
    const float scale = std::min(areaWidth / float(texture->get_intrinsic_width()),
                                 areaHeight / float(texture->get_intrinsic_height()));
    const float width = float(texture->get_intrinsic_width()) * scale;
    const float height = float(texture->get_intrinsic_height()) * scale;
    const graphene_rect_t rect =
        GRAPHENE_RECT_INIT((areaWidth - width) / 2, (areaHeight - height) / 2, width, height);
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &rect, 2);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &clip);
    snapshot->append_texture(texture, &rect);
    snapshot->pop();
}
