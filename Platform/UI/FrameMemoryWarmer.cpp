#include "Platform/UI/FrameMemoryWarmer.hpp"

#include "Platform/Core/UserMotion.hpp"
#include "Platform/System/FreedMemory.hpp"
#include "Platform/UI/SoftwareRendering.hpp"

#include <algorithm>
#include <chrono>
#include <gtk/gtk.h>

namespace Platform {

FrameMemoryWarmer::FrameMemoryWarmer(Gtk::Widget &widget) : widget_(widget)
{
    realized_ = widget_.signal_realize().connect([this] { follow(); });
    unrealized_ = widget_.signal_unrealize().connect([this] { unfollow(); });
    if (widget_.get_realized())
        follow();
}

FrameMemoryWarmer::~FrameMemoryWarmer()
{
    realized_.disconnect();
    unrealized_.disconnect();
    unfollow();
}

void FrameMemoryWarmer::follow()
{
    unfollow();
    GdkDisplay *display = gtk_widget_get_display(widget_.gobj());
    if (!display || !drawsInSoftware(display))
        return;
    clock_ = gtk_widget_get_frame_clock(widget_.gobj());
    if (!clock_)
        return;
    g_object_ref(clock_);
    paintHandler_ = g_signal_connect_swapped(
        clock_, "after-paint", G_CALLBACK(+[](FrameMemoryWarmer *self) { self->painted(); }), this);
}

void FrameMemoryWarmer::unfollow()
{
    if (timeout_)
        g_source_remove(timeout_);
    timeout_ = 0;
    if (clock_) {
        g_signal_handler_disconnect(clock_, paintHandler_);
        g_object_unref(clock_);
    }
    clock_ = nullptr;
    paintHandler_ = 0;
}

void FrameMemoryWarmer::painted()
{
    if (timeout_)
        return;
    const auto due = lastWarm_ + interval;
    const auto now = std::chrono::steady_clock::now();
    const auto wait =
        due > now ? std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1 : 0;
    // Below every other source: after the frame, the input and the work it queued.
    timeout_ = g_timeout_add_full(G_PRIORITY_LOW, unsigned(wait), &FrameMemoryWarmer::whenDue, this, nullptr);
}

int FrameMemoryWarmer::whenDue(void *data)
{
    auto *self = static_cast<FrameMemoryWarmer *>(data);
    self->timeout_ = 0;
    // Not between the frames that answer a click or a key (the sorted rows, then their
    // pictures), nor between those of a moving view: the warming faults pages in, which can
    // take a frame's time. A moving view's frames reuse the picture the last one freed.
    const auto sinceAction = std::chrono::steady_clock::now() - UserMotion::lastActionAt();
    std::chrono::milliseconds wait{0};
    if (sinceAction < UserMotion::stillAfter)
        wait = std::chrono::duration_cast<std::chrono::milliseconds>(UserMotion::stillAfter - sinceAction);
    else if (UserMotion::moving())
        wait = UserMotion::stillAfter;
    if (wait.count() > 0) {
        self->timeout_ = g_timeout_add_full(G_PRIORITY_LOW, unsigned(wait.count() + 1),
                                            &FrameMemoryWarmer::whenDue, self, nullptr);
        return G_SOURCE_REMOVE;
    }
    self->warm();
    self->lastWarm_ = std::chrono::steady_clock::now();
    return G_SOURCE_REMOVE;
}

void FrameMemoryWarmer::warm()
{
    GtkNative *native = gtk_widget_get_native(widget_.gobj());
    GdkSurface *surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface)
        return;
    const std::size_t scale = std::size_t(std::max(1, gdk_surface_get_scale_factor(surface)));
    const std::size_t width = std::size_t(std::max(0, gdk_surface_get_width(surface))) * scale;
    const std::size_t height = std::size_t(std::max(0, gdk_surface_get_height(surface))) * scale;
    // A frame's picture (4 bytes a pixel) and as much again for what the next click allocates.
    warmHeapTop(2 * width * height * 4);
}

} // namespace Platform
