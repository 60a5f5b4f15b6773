/*
 * Registers a CSS string with the default display the first time its pointer is passed in.
 */
#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <set>

void VDAddStyleSheetOnce(const char *css)
{
    static std::set<const char *> added;
    auto display = Gdk::Display::get_default();
    // The display is tested first, so a call made before one exists is not recorded and can be
    // repeated. The set compares addresses, not characters.
    if (!display || !added.insert(css).second)
        return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}
