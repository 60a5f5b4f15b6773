/*
 * Shows a game's status as a button, taking the picture and whether it can be pressed from the
 * status entry and the title from the game.
 */
#include "Client/LibraryViews/VDActionButton.hpp"

#include "Client/Games/VDGame.hpp"

VDActionButton::VDActionButton() : Glib::ObjectBase("VDActionButton")
{
    add_css_class("vd-action-button");
    titleLabel().add_css_class("vd-action-title");
    set_size_request(96, 24);
    set_valign(Gtk::Align::CENTER);
    setTitleColor(Gdk::RGBA("white"));
}

void VDActionButton::showGame(VDGame &game)
{
    const VDStatusEntry *entry = game.statusDict();
    set_visible(entry != nullptr);
    // A hidden button keeps its former face and title.
    if (!entry)
        return;
    setImageName(entry->buttonImages[0]);
    setTitle(game.actionButtonTitle());
    // A status without a selector has no action.
    set_sensitive(entry->selectorName.has_value());
}
