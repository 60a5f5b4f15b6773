#pragma once
// The gear pop-up above My Games: four check entries, each flipping a boolean setting and
// rebuilding the list, and "Add Your Own Game". Check states and enabling are read afresh
// each time the menu opens.

#include "Client/LibraryViews/VDGameViewEnvironment.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/picture.h>

class VDGearMenuButton : public Gtk::MenuButton {
  public:
    explicit VDGearMenuButton(const VDGameViewEnvironment &environment);

    // Reads states and enabling now, as opening does.
    void refresh();
    Glib::RefPtr<Gio::SimpleActionGroup> actions() const { return actions_; }
    static std::string actionName(std::size_t index);
    void setFaceImage(const std::string &name);

  private:
    bool setting(const std::string &key) const;
    void choose(std::size_t index);

    const VDGameViewEnvironment &environment_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::Picture face_;
};
