#pragma once
// A row's or a tile's Action pop-up, drawn without a bezel (VDActionPopUpButton,
// VDCoItemActionPopUpButton, VDActionPopUpButtonCell); its Gio::Menu does the job of VDMenu,
// VDMenuItem and VDActionMenu. The menu is built
// as it opens, for the game and the moment it opens in (ActionMenuPolicy); it keeps the game
// only weakly, with the status it was built for, so a choice made after the game changed
// state, or went away, does nothing.

#include "Client/LibraryViews/ActionMenuPolicy.hpp"
#include "Client/LibraryViews/VDGameViewEnvironment.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/picture.h>
#include <memory>
#include <optional>

class VDActionMenuButton : public Gtk::MenuButton {
  public:
    // momentProvider: the signed-in, online, Alt and debug state and the category shown.
    VDActionMenuButton(const VDGameViewEnvironment &environment,
                       std::function<ActionMenuMoment()> momentProvider);

    void setGame(const std::shared_ptr<VDGame> &game);
    std::shared_ptr<VDGame> game() const { return game_.lock(); }

    // Builds the menu as opening does; answers the model shown.
    Glib::RefPtr<Gio::MenuModel> prepareMenu();
    const ActionMenuPlan &lastPlan() const { return plan_; }
    // Performs the entry at that position of the menu last prepared.
    void choose(std::size_t position);

    // Shows the normal face again.
    void resetImage();

    static Glib::RefPtr<Gio::Menu> menuForPlan(const ActionMenuPlan &plan);

  private:
    const VDGameViewEnvironment &environment_;
    std::function<ActionMenuMoment()> momentProvider_;
    std::weak_ptr<VDGame> game_;
    std::weak_ptr<VDGame> menuGame_;
    std::optional<std::string> menuStatus_;
    ActionMenuPlan plan_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::Picture face_;
};
