/*
 * Opens menus with real clicks and finds their items by walking GTK's widget tree. openBarMenu()
 * and openButtonMenu() each answer the popover once it is mapped and shows items, and
 * clickMenuItem() then picks an item by its label and waits for the menu to close. The public
 * functions combine these steps. Failures are explained on stderr, since callers get just false,
 * an empty list or a null pointer.
 */
#include "tests/WindowDriver/MenuClicks.hpp"

#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtkmm/menubutton.h>
#include <gtkmm/popovermenubar.h>

namespace OrvelleTest {

namespace {

// GTK keeps the menu item classes private, without type macros, so they are told apart by their
// type name. The match is exact; a subclass would not count.
bool isMenuWidgetType(GtkWidget *widget, const char *name)
{
    return std::strcmp(G_OBJECT_TYPE_NAME(widget), name) == 0;
}

// The first widget under `root` (itself included) for which `match` holds.
template <typename Match> GtkWidget *findMenuWidget(GtkWidget *root, const Match &match)
{
    if (match(root))
        return root;
    for (GtkWidget *child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget *found = findMenuWidget(child, match))
            return found;
    return nullptr;
}

std::string menuItemText(GtkWidget *item)
{
    char *text = nullptr;
    // g_object_get() hands over a copy of the string, which must be freed here. An item without
    // text gives an empty label.
    g_object_get(item, "text", &text, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// The items a popover menu shows now.
std::vector<GtkWidget *> shownMenuItems(GtkWidget *popover)
{
    std::vector<GtkWidget *> items;
    // The match collects and always answers false, which turns the search for a first widget into
    // a walk over the whole tree. Unmapped items, such as those of a submenu that is not open, are
    // left out.
    findMenuWidget(popover, [&](GtkWidget *widget) {
        if (isMenuWidgetType(widget, "GtkModelButton") && gtk_widget_get_mapped(widget))
            items.push_back(widget);
        return false;
    });
    return items;
}

bool waitForMenuItems(GtkWidget *popover)
{
    return runMainLoopUntil([&] { return gtk_widget_get_mapped(popover) && !shownMenuItems(popover).empty(); });
}

bool clickMenuItem(WindowDriver &driver, GtkWidget *popover, const std::string &label)
{
    GtkWidget *item = nullptr;
    // The loop does not stop at a match, so of several items with the same label the last one is
    // clicked.
    for (GtkWidget *candidate : shownMenuItems(popover))
        if (menuItemText(candidate) == label)
            item = candidate;
    if (!item) {
        std::fprintf(stderr, "menu: no item \"%s\" among:", label.c_str());
        for (GtkWidget *candidate : shownMenuItems(popover))
            std::fprintf(stderr, " \"%s\"", menuItemText(candidate).c_str());
        std::fprintf(stderr, "\n");
        gtk_popover_popdown(GTK_POPOVER(popover));
        return false;
    }
    // A long menu scrolls: the keyboard's focus on the item brings it into view, as a person
    // would scroll to it.
    gtk_widget_grab_focus(item);
    // Gives the scrolling time to settle, so that the click lands where the item ends up.
    runMainLoopFor(0.2);
    if (!driver.click(*Glib::wrap(item)))
        return false;
    // A chosen item closes its menu; a greyed-out one leaves it open.
    if (runMainLoopUntil([&] { return !gtk_widget_get_visible(popover); }, 3))
        return true;
    std::fprintf(stderr, "menu: \"%s\" did not close its menu (greyed out?)\n", label.c_str());
    gtk_popover_popdown(GTK_POPOVER(popover));
    return false;
}

GtkWidget *openButtonMenu(WindowDriver &driver, Gtk::MenuButton &button)
{
    if (!driver.click(button))
        return nullptr;
    GtkWidget *popover = nullptr;
    // The popover is asked for on each pass, because the button may create it only in answer to
    // the click.
    const bool opened = runMainLoopUntil([&] {
        Gtk::Popover *shown = button.get_popover();
        popover = shown ? GTK_WIDGET(shown->gobj()) : nullptr;
        return popover && gtk_widget_get_mapped(popover);
    });
    if (!opened) {
        // Evidence for a press that opened nothing: where the button was and what the screen showed.
        std::fprintf(stderr, "menu button: no menu after its click (button mapped %d, %dx%d, popover %s); %s\n",
                     int(button.get_mapped()), button.get_width(), button.get_height(),
                     popover ? "made, not shown" : "none",
                     WindowDriver::windowsOnScreen((std::filesystem::path(ORVELLE_TEST_OUTPUT) /
                                                    "menu-button-failure-screen.png")
                                                       .string())
                         .c_str());
        return nullptr;
    }
    return waitForMenuItems(popover) ? popover : nullptr;
}

// The title is compared with the first label found inside each bar item, so the text must match in
// full.
GtkWidget *openBarMenu(WindowDriver &driver, Gtk::PopoverMenuBar &bar, const std::string &title)
{
    GtkWidget *titleItem = findMenuWidget(GTK_WIDGET(bar.gobj()), [&](GtkWidget *widget) {
        if (!isMenuWidgetType(widget, "GtkPopoverMenuBarItem"))
            return false;
        GtkWidget *text = findMenuWidget(widget, [](GtkWidget *w) { return GTK_IS_LABEL(w); });
        return text && title == gtk_label_get_text(GTK_LABEL(text));
    });
    if (!titleItem) {
        std::fprintf(stderr, "menu bar: no menu \"%s\"\n", title.c_str());
        return nullptr;
    }
    if (!driver.click(*Glib::wrap(titleItem)))
        return nullptr;
    // The popover is a descendant of its title item in the widget tree, so the search starts there
    // and cannot find another title's menu.
    GtkWidget *popover = findMenuWidget(titleItem, [](GtkWidget *w) { return GTK_IS_POPOVER(w); });
    return popover && waitForMenuItems(popover) ? popover : nullptr;
}

} // namespace

bool openMenuBarMenu(WindowDriver &driver, Gtk::PopoverMenuBar &bar, const std::string &title)
{
    return openBarMenu(driver, bar, title) != nullptr;
}

bool chooseMenuBarItem(WindowDriver &driver, Gtk::PopoverMenuBar &bar, const std::string &title,
                       const std::string &label)
{
    GtkWidget *popover = openBarMenu(driver, bar, title);
    return popover && clickMenuItem(driver, popover, label);
}

// Needs the menu closed at the start: openButtonMenu() clicks the button, and a click on an open
// menu's button would close it.
bool chooseMenuButtonItem(WindowDriver &driver, Gtk::MenuButton &button, const std::string &label)
{
    GtkWidget *popover = openButtonMenu(driver, button);
    return popover && clickMenuItem(driver, popover, label);
}

std::vector<std::string> menuButtonLabels(WindowDriver &driver, Gtk::MenuButton &button)
{
    std::vector<std::string> labels;
    GtkWidget *popover = openButtonMenu(driver, button);
    if (!popover)
        return labels;
    // The labels are read before the menu is closed, since only mapped items are listed.
    for (GtkWidget *item : shownMenuItems(popover))
        labels.push_back(menuItemText(item));
    gtk_popover_popdown(GTK_POPOVER(popover));
    // Waiting for the menu to go keeps it from catching the caller's next click.
    runMainLoopUntil([&] { return !gtk_widget_get_visible(popover); });
    return labels;
}

// A bar's popovers stay in its widget tree while closed, so finding one is not enough; it must be
// visible too.
bool menuBarMenuOpen(Gtk::PopoverMenuBar &bar)
{
    return findMenuWidget(GTK_WIDGET(bar.gobj()), [](GtkWidget *widget) {
               return GTK_IS_POPOVER(widget) && gtk_widget_get_visible(widget);
           }) != nullptr;
}

} // namespace OrvelleTest
