#include "Client/MainWindow/VDMenuBarKeyboard.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <gtk/gtk.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/window.h>

namespace {

// Marks a menu whose close is already watched.
constexpr const char *watchedKey = "orvelle-menu-bar-keyboard-watched";

GtkWidget *openMenuAround(GtkWidget *widget)
{
    GtkWidget *menu = gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER);
    return menu && gtk_widget_get_visible(menu) ? menu : nullptr;
}

} // namespace

VDMenuBarKeyboard::VDMenuBarKeyboard(Gtk::Window &window, Gtk::PopoverMenuBar &bar) : window_(window), bar_(bar)
{
    g_weak_ref_init(&before_, nullptr);
    connections_.push_back(window_.property_focus_widget().signal_changed().connect([this] { focusChanged(); }));
}

VDMenuBarKeyboard::~VDMenuBarKeyboard()
{
    *alive_ = false;
    for (auto &connection : connections_)
        connection.disconnect();
    g_weak_ref_clear(&before_);
}

void VDMenuBarKeyboard::focusChanged()
{
    Gtk::Widget *focus = window_.get_focus();
    if (!focus)
        return;
    if (focus != &bar_ && !focus->is_ancestor(bar_)) {
        g_weak_ref_set(&before_, focus->gobj());
        return;
    }
    if (GtkWidget *menu = openMenuAround(focus->gobj())) {
        if (!g_object_get_data(G_OBJECT(menu), watchedKey)) {
            g_object_set_data(G_OBJECT(menu), watchedKey, GINT_TO_POINTER(1));
            connections_.push_back(
                Glib::wrap(GTK_POPOVER(menu))->signal_closed().connect([this] { menuClosed(); }));
        }
        return;
    }
    // On a title with no menu open: the pointer crossed it, or the keys walked to it.
    Platform::MainQueue::async([this, weak = std::weak_ptr<bool>(alive_)] {
        if (auto alive = weak.lock(); alive && *alive)
            giveBack();
    });
}

void VDMenuBarKeyboard::menuClosed()
{
    // At once: a picked item acts right after its menu closes.
    giveBack();
}

bool VDMenuBarKeyboard::onBarOutsideMenus() const
{
    const Gtk::Widget *focus = window_.get_focus();
    return focus && (focus == &bar_ || focus->is_ancestor(bar_)) &&
           !openMenuAround(const_cast<GtkWidget *>(focus->gobj()));
}

namespace {

// A text field given the keyboard back keeps its selection and caret: a plain grab selects
// all of it, and the next key would replace the person's search.
bool grabKeepingSelection(GtkWidget *widget)
{
    if (GTK_IS_TEXT(widget))
        return gtk_text_grab_focus_without_selecting(GTK_TEXT(widget));
    return gtk_widget_grab_focus(widget);
}

} // namespace

void VDMenuBarKeyboard::giveBack()
{
    if (!onBarOutsideMenus())
        return;
    auto *before = static_cast<GtkWidget *>(g_weak_ref_get(&before_));
    const bool given = before && gtk_widget_get_mapped(before) &&
                       gtk_widget_get_root(before) == GTK_ROOT(window_.gobj()) && grabKeepingSelection(before);
    if (before)
        g_object_unref(before);
    // Where it was is gone: no key reaches the bar's titles.
    if (!given)
        window_.unset_focus();
}
