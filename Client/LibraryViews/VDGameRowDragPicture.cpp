/*
 * Renders a table row to a texture by recording a colour fill and then the chosen cells into one
 * snapshot, which the row's own window renderer turns into pixels.
 */
#include "Client/LibraryViews/VDGameRowDragPicture.hpp"

#include "Client/LibraryViews/VDGameRowCells.hpp"

#include <gtk/gtk.h>

namespace {

// Judges a slot by its first child's type, so an empty slot fails both casts and is left out.
bool showsInDragPicture(Gtk::Widget *slot)
{
    auto *cell = slot ? slot->get_first_child() : nullptr;
    return dynamic_cast<VDGameImageCell *>(cell) || dynamic_cast<VDGameTitleCell *>(cell);
}

} // namespace

Glib::RefPtr<Gdk::Texture> VDGameRowDragPicture(Gtk::Widget &row, const Gdk::RGBA &selection)
{
    const int width = row.get_width(), height = row.get_height();
    auto *native = gtk_widget_get_native(row.gobj());
    GskRenderer *renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (width <= 0 || height <= 0 || !renderer || !row.get_mapped())
        return {};

    GtkSnapshot *snapshot = gtk_snapshot_new();
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    // Goes in first because later drawing lands on top; the skipped columns leave this colour
    // bare.
    gtk_snapshot_append_color(snapshot, selection.gobj(), &bounds);
    for (auto *slot = row.get_first_child(); slot; slot = slot->get_next_sibling()) {
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at = GRAPHENE_POINT_INIT(0, 0);
        if (!showsInDragPicture(slot) || !gtk_widget_compute_point(slot->gobj(), row.gobj(), &origin, &at))
            continue;
        GdkPaintable *drawing = gtk_widget_paintable_new(slot->gobj());
        // The paintable draws from (0, 0), so a slot at x = 96 needs a shift of 96; save and
        // restore keep shifts from adding up across slots.
        gtk_snapshot_save(snapshot);
        gtk_snapshot_translate(snapshot, &at);
        gdk_paintable_snapshot(drawing, snapshot, slot->get_width(), slot->get_height());
        gtk_snapshot_restore(snapshot);
        g_object_unref(drawing);
    }
    // This also frees the snapshot, so neither return below has to.
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return {};
    GdkTexture *texture = gsk_renderer_render_texture(renderer, node, &bounds);
    gsk_render_node_unref(node);
    // The wrapper takes over the texture's reference, so no unref follows.
    return texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>();
}
