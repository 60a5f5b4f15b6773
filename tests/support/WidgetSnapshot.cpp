/*
 * Draws a widget off screen with its own window's renderer and saves the texture as PNG. Nothing
 * is written when the widget has no size, no renderer or nothing to draw.
 */
#include "tests/support/WidgetSnapshot.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace OrvelleTest {

bool saveWidgetSnapshot(Gtk::Widget &widget, const std::filesystem::path &path)
{
    GtkWidget *native = widget.gobj();
    const int width = gtk_widget_get_width(native);
    const int height = gtk_widget_get_height(native);
    GtkNative *surfaceOwner = gtk_widget_get_native(native);
    GskRenderer *renderer = surfaceOwner ? gtk_native_get_renderer(surfaceOwner) : nullptr;
    if (width <= 0 || height <= 0 || !renderer)
        return false;
    GdkPaintable *paintable = gtk_widget_paintable_new(native);
    GtkSnapshot *snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    // Consumes the snapshot, so only the paintable and the node are released here.
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return false;
    // Without a viewport the picture takes the node's bounds, which can differ from the widget's
    // width and height.
    GdkTexture *texture = gsk_renderer_render_texture(renderer, node, nullptr);
    gsk_render_node_unref(node);
    std::filesystem::create_directories(path.parent_path());
    const bool saved = texture && gdk_texture_save_to_png(texture, path.c_str());
    if (texture)
        g_object_unref(texture);
    return saved;
}

} // namespace OrvelleTest
