#pragma once
// The main menu: a Gio::Menu model shown by a Gtk::PopoverMenuBar under the title bar, its
// items bound to Gio actions of the window ("win.") or of the application ("app.", for the
// items that work while the window is hidden). Each validated item carries a tag; apply()
// sets every item's enabling, check mark and changing title from one menu state. The bar gives
// the keyboard back when its menus close (VDMenuBarKeyboard).

#include "Client/MainWindow/VDMenuBarKeyboard.hpp"
#include "Client/MainWindow/VDMenuValidation.hpp"

#include <functional>
#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/popovermenubar.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VDMainMenu {
  public:
    enum class Scope { Window, Application };
    struct Item {
        std::string name; // the action's name, without its scope
        std::string label;
        int tag = VDMenuTag::Always;
        std::string accelerator; // GTK's form, e.g. "<Control>r"
        std::function<void()> activate;
        Scope scope = Scope::Window;
        // Items the menu state does not govern (Quit, Minimize) stay enabled.
        bool validated = true;
        // An item with a check mark (its action holds a boolean state).
        bool checkable = false;
        // The check mark of an item the menu state does not cover (a setting); read on apply().
        std::function<bool()> checkedWhen = nullptr;
    };

    VDMainMenu(Gtk::ApplicationWindow &window, Gtk::Application &application);
    ~VDMainMenu();
    VDMainMenu(const VDMainMenu &) = delete;
    VDMainMenu &operator=(const VDMainMenu &) = delete;

    // A top-level menu, then its sections in order; items go into sections.
    Glib::RefPtr<Gio::Menu> addMenu(const std::string &title);
    Glib::RefPtr<Gio::Menu> addSection(const Glib::RefPtr<Gio::Menu> &menu);
    void addItem(const Glib::RefPtr<Gio::Menu> &section, Item item);
    // The four row-height items: one radio action whose target is the height.
    void addRowHeightItems(const Glib::RefPtr<Gio::Menu> &section, std::function<void(int)> choose);
    // The item whose title follows the full-screen state.
    void setFullScreenItem(const std::string &name) { fullScreenItem_ = name; }

    void apply(const VDMenuState &state);

    Gtk::PopoverMenuBar &bar() { return bar_; }
    Glib::RefPtr<Gio::Menu> model() const { return model_; }
    // The action behind an item, by name (tests, the window's own wiring); null when absent.
    Glib::RefPtr<Gio::SimpleAction> action(const std::string &name) const;
    bool isEnabled(const std::string &name) const;
    std::string labelOf(const std::string &name) const;
    // "win.<name>" or "app.<name>"; empty when absent (other menus show the same action).
    std::string detailedActionName(const std::string &name) const;
    bool activate(const std::string &name);
    // Every item's action name, in menu order.
    std::vector<std::string> itemNames() const;

  private:
    struct Placed {
        Item item;
        Glib::RefPtr<Gio::SimpleAction> action;
        Glib::RefPtr<Gio::Menu> section;
        std::string detailed;
    };
    void relabel(Placed &placed, const std::string &label);

    Gtk::ApplicationWindow &window_;
    Gtk::Application &application_;
    Glib::RefPtr<Gio::Menu> model_ = Gio::Menu::create();
    Gtk::PopoverMenuBar bar_{model_};
    VDMenuBarKeyboard keyboard_{window_, bar_};
    std::vector<std::unique_ptr<Placed>> items_;
    std::map<std::string, Placed *> byName_;
    Glib::RefPtr<Gio::SimpleAction> rowHeight_;
    std::string fullScreenItem_;
};
