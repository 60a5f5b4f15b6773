/*
 * Implements GdkPaintable as a small GObject class of its own, registered with GType by hand.
 * pendingPaintable makes an instance with a fixed size and hands it out as a gtkmm pointer; GTK
 * then calls back through the interface table for size, flags and drawing. showPendingTexture
 * swaps the texture the instance holds and signals the change, which leads GTK to snapshot it
 * again.
 */
#include "Platform/UI/PendingPaintable.hpp"

#include "Platform/UI/GtkmmWrappers.hpp"

#include <gdk/gdk.h>

namespace {

// GObject fills a new instance with zeros, so the texture starts null without an init function.
// The parent must stay the first field, as the casts between the two pointers rely on it.
struct PendingPaintable {
    GObject parent;
    GdkTexture *texture;
    int width;
    int height;
};

struct PendingPaintableClass {
    GObjectClass parent;
};

void pendingSnapshot(GdkPaintable *paintable, GdkSnapshot *snapshot, double width, double height)
{
    auto *self = reinterpret_cast<PendingPaintable *>(paintable);
    if (self->texture)
        gdk_paintable_snapshot(GDK_PAINTABLE(self->texture), snapshot, width, height);
}

int pendingWidth(GdkPaintable *paintable)
{
    return reinterpret_cast<PendingPaintable *>(paintable)->width;
}

int pendingHeight(GdkPaintable *paintable)
{
    return reinterpret_cast<PendingPaintable *>(paintable)->height;
}

GdkPaintableFlags pendingFlags(GdkPaintable *)
{
    // Only the size is promised constant, not the contents: the texture may still change.
    return GDK_PAINTABLE_STATIC_SIZE;
}

void pendingPaintableInit(gpointer interface, gpointer)
{
    auto *iface = static_cast<GdkPaintableInterface *>(interface);
    iface->snapshot = pendingSnapshot;
    iface->get_intrinsic_width = pendingWidth;
    iface->get_intrinsic_height = pendingHeight;
    iface->get_flags = pendingFlags;
}

void pendingFinalize(GObject *object);

GType pendingPaintableType()
{
    // Registered once, at first use: GType refuses a second type of the same name.
    static const GType type = [] {
        const GTypeInfo info{sizeof(PendingPaintableClass),
                             nullptr,
                             nullptr,
                             [](gpointer klass, gpointer) { G_OBJECT_CLASS(klass)->finalize = pendingFinalize; },
                             nullptr,
                             nullptr,
                             sizeof(PendingPaintable),
                             0,
                             nullptr,
                             nullptr};
        const GType registered = g_type_register_static(G_TYPE_OBJECT, "OrvellePendingPaintable", &info, GTypeFlags(0));
        const GInterfaceInfo paintable{pendingPaintableInit, nullptr, nullptr};
        g_type_add_interface_static(registered, GDK_TYPE_PAINTABLE, &paintable);
        return registered;
    }();
    return type;
}

void pendingFinalize(GObject *object)
{
    g_clear_object(&reinterpret_cast<PendingPaintable *>(object)->texture);
    // Chaining up frees the instance itself, so it comes last.
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

} // namespace

namespace Platform {

Glib::RefPtr<Gdk::Paintable> pendingPaintable(int width, int height)
{
    ensureGtkmmWrappers();
    auto *self = static_cast<PendingPaintable *>(g_object_new(pendingPaintableType(), nullptr));
    self->width = width;
    self->height = height;
    // False hands the reference from g_object_new to the RefPtr, with no extra one taken.
    return Glib::wrap(GDK_PAINTABLE(self), false);
}

void showPendingTexture(const Glib::RefPtr<Gdk::Paintable> &pending, const Glib::RefPtr<Gdk::Texture> &texture)
{
    if (!pending || !G_TYPE_CHECK_INSTANCE_TYPE(pending->gobj(), pendingPaintableType()))
        return;
    auto *self = reinterpret_cast<PendingPaintable *>(pending->gobj());
    // Referenced before the old one is released, so passing the texture already held is harmless.
    // A null texture empties the picture again.
    GdkTexture *fresh = texture ? GDK_TEXTURE(g_object_ref(texture->gobj())) : nullptr;
    g_clear_object(&self->texture);
    self->texture = fresh;
    gdk_paintable_invalidate_contents(pending->gobj());
}

} // namespace Platform
