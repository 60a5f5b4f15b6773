/*
 * Builds the window and its pane on the first call and keeps both in function statics, so later
 * calls only re-parent, scroll and present them.
 */
#include "Client/App/VDPreferencesWindow.hpp"

#include "Client/App/VDPreferencesPane.hpp"
#include "Platform/Core/StringsTable.hpp"

#include <gtkmm/window.h>

void VDShowPreferencesWindow(Gtk::Window *parent)
{
    static Gtk::Window *window = nullptr;
    static VDPreferencesPane *pane = nullptr;
    if (!window) {
        window = new Gtk::Window();
        window->set_title(Platform::localizedString("Preferences"));
        window->set_default_size(900, 560);
        // Closing merely hides the window, so both static pointers stay valid.
        window->set_hide_on_close(true);
        pane = Gtk::make_managed<VDPreferencesPane>();
        window->set_child(*pane);
    }
    if (parent)
        window->set_transient_for(*parent);
    pane->scrollToTop();
    window->present();
}
