/*
 * Combines a GTK window's visible flag with its surface's minimised state into one stored boolean.
 * Realize and unrealize attach and detach the surface's state handler, and update() recomputes the
 * answer after a signal, calling the owner back only when it differs from the stored one.
 */
#include "Platform/UI/WindowVisibility.hpp"

#include <gtk/gtk.h>
#include <gtkmm/window.h>
#include <utility>

namespace Platform {

WindowVisibility::WindowVisibility(Gtk::Window &window, std::function<void(bool shown)> changed)
    : window_(window), changed_(std::move(changed))
{
    auto *widget = GTK_WIDGET(window_.gobj());
    g_signal_connect_swapped(widget, "realize",
                             G_CALLBACK(+[](WindowVisibility *self) { self->watchSurface(); }), this);
    g_signal_connect_swapped(widget, "unrealize",
                             G_CALLBACK(+[](WindowVisibility *self) { self->forgetSurface(); }), this);
    g_signal_connect_swapped(widget, "notify::visible",
                             G_CALLBACK(+[](WindowVisibility *self) { self->update(); }), this);
    // A window already realised sends no realize signal for its present surface, so the surface is
    // picked up here.
    if (gtk_widget_get_realized(widget)) {
        surface_ = GDK_SURFACE(g_object_ref(gtk_native_get_surface(GTK_NATIVE(widget))));
        stateHandler_ = g_signal_connect(surface_, "notify::state",
                                         G_CALLBACK(&WindowVisibility::surfaceStateChanged), this);
    }
    // Set directly and not through update(), so construction never calls the callback.
    shown_ = onScreen();
}

WindowVisibility::~WindowVisibility()
{
    // Goes through update(), so a window still shown reports false once more from here.
    forgetSurface();
    g_signal_handlers_disconnect_by_data(window_.gobj(), this);
}

void WindowVisibility::surfaceStateChanged(GdkSurface *, void *, void *self)
{
    static_cast<WindowVisibility *>(self)->update();
}

void WindowVisibility::watchSurface()
{
    forgetSurface();
    surface_ = gtk_native_get_surface(GTK_NATIVE(window_.gobj()));
    if (!surface_)
        return;
    g_object_ref(surface_);
    stateHandler_ =
        g_signal_connect(surface_, "notify::state", G_CALLBACK(&WindowVisibility::surfaceStateChanged), this);
    update();
}

void WindowVisibility::forgetSurface()
{
    if (!surface_)
        return;
    g_signal_handler_disconnect(surface_, stateHandler_);
    g_object_unref(surface_);
    // Cleared before update(), which then finds the window off screen.
    surface_ = nullptr;
    stateHandler_ = 0;
    update();
}

bool WindowVisibility::onScreen() const
{
    return gtk_widget_get_visible(GTK_WIDGET(window_.gobj())) && surface_ &&
           !(gdk_toplevel_get_state(GDK_TOPLEVEL(surface_)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void WindowVisibility::update()
{
    const bool shown = onScreen();
    if (shown == shown_)
        return;
    // Stored first, so shown() already gives the new answer inside the callback.
    shown_ = shown;
    if (changed_)
        changed_(shown);
}

} // namespace Platform
