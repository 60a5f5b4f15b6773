/*
 * Turns a live widget into a render node and the node into a PNG. saveWidgetSnapshot() needs a
 * size and a renderer, then takes its node from drawnWidgetNode(), which has drawFrame() bring
 * further frames while the widget yields nothing to draw.
 */
#include "tests/WindowDriver/WidgetSnapshot.hpp"

#include "tests/support/MainLoop.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace OrvelleTest {

bool drawFrame(GdkSurface *surface)
{
    GdkFrameClock *clock = gdk_surface_get_frame_clock(surface);
    if (!clock)
        return true;
    bool painted = false;
    // The handler writes to a local variable, so it is disconnected below even when the wait ran
    // out.
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](bool *flag) { *flag = true; }), &painted);
    gdk_surface_queue_render(surface);
    const bool came = runMainLoopUntil([&] { return painted; });
    g_signal_handler_disconnect(clock, handler);
    return came;
}

GskRenderNode *drawnWidgetNode(GtkWidget *widget)
{
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GtkNative *native = gtk_widget_get_native(widget);
    GdkSurface *surface = native ? gtk_native_get_surface(native) : nullptr;
    // Monotonic time counts microseconds: a patience of 2 seconds adds 2,000,000.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(patience * 1e6);
    for (;;) {
        // Made anew on each round, to take up what the last frame drew.
        GdkPaintable *paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot *snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
        g_object_unref(paintable);
        // Another round needs a surface, a mapped widget, time left and a frame that came;
        // otherwise the null node is the answer. A node that is returned belongs to the caller,
        // who must unref it.
        if (node || !surface || !gtk_widget_get_mapped(widget) || g_get_monotonic_time() >= deadline ||
            !drawFrame(surface))
            return node;
    }
}

bool saveWidgetSnapshot(Gtk::Widget &widget, const std::filesystem::path &path)
{
    GtkWidget *native = widget.gobj();
    GtkNative *surfaceOwner = gtk_widget_get_native(native);
    GskRenderer *renderer = surfaceOwner ? gtk_native_get_renderer(surfaceOwner) : nullptr;
    if (gtk_widget_get_width(native) <= 0 || gtk_widget_get_height(native) <= 0 || !renderer)
        return false;
    GskRenderNode *node = drawnWidgetNode(native);
    if (!node)
        return false;
    GdkTexture *texture = gsk_renderer_render_texture(renderer, node, nullptr);
    gsk_render_node_unref(node);
    std::filesystem::create_directories(path.parent_path());
    // Without a texture nothing is written and the answer is false.
    const bool saved = texture && gdk_texture_save_to_png(texture, path.c_str());
    if (texture)
        g_object_unref(texture);
    return saved;
}

} // namespace OrvelleTest
