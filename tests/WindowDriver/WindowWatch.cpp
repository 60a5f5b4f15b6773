/*
 * A GLib weak pointer on widget_ turns null when the window is freed; the destructor unregisters
 * it, or GLib would later write into a dead watch.
 */
#include "tests/WindowDriver/WindowWatch.hpp"

#include <gtkmm/window.h>

namespace OrvelleTest {

WindowWatch::WindowWatch(Gtk::Window &window) : widget_(GTK_WIDGET(window.gobj()))
{
    g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer *>(&widget_));
}

WindowWatch::~WindowWatch()
{
    if (widget_)
        g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer *>(&widget_));
}

bool WindowWatch::gone() const
{
    return !widget_ || !gtk_widget_get_visible(widget_);
}

} // namespace OrvelleTest
