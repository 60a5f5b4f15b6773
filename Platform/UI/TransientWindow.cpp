/*
 * Reads whether the window is active before hiding it, as it no longer is afterwards, and presents
 * the parent only if that is visible.
 */
#include "Platform/UI/TransientWindow.hpp"

#include <gtkmm/window.h>

namespace Platform {

void hideReturningKeyboard(Gtk::Window &window)
{
    const bool hadKeyboard = window.get_visible() && window.is_active();
    Gtk::Window *parent = window.get_transient_for();
    window.set_visible(false);
    if (hadKeyboard && parent && parent->get_visible())
        parent->present();
}

} // namespace Platform
