/*
 * Builds a game's action menu each time it opens and carries out the entry chosen. Opening asks
 * for the current moment, has the policy make a plan, and turns the plan into a menu whose entries
 * send back their plan position. The plan, the game and its status are stored together at that
 * time, and a choice is checked against them before it reaches the environment's callbacks.
 */
#include "Client/LibraryViews/VDActionMenuButton.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"

#include <giomm/menuitem.h>

// The environment is kept by reference, so it must outlive the button.
VDActionMenuButton::VDActionMenuButton(const VDGameViewEnvironment &environment,
                                       std::function<ActionMenuMoment()> momentProvider)
    : environment_(environment), momentProvider_(std::move(momentProvider))
{
    add_css_class("vd-action-menu");
    add_css_class("flat");
    face_.set_can_shrink(false);
    set_child(face_);
    resetImage();
    signal_state_flags_changed().connect([this](Gtk::StateFlags) {
        // Other state flags may be set at the same time, so the hover bit is masked out before
        // comparing.
        const bool hover = (get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT;
        face_.set_paintable(ResourceTextures::named(hover ? "mg_status_menu_3" : "mg_status_menu_0"));
    });
    actions_ = Gio::SimpleActionGroup::create();
    auto choose = Gio::SimpleAction::create("choose", Glib::VariantType("i"));
    choose->signal_activate().connect([this](const Glib::VariantBase &parameter) {
        if (parameter.gobj())
            this->choose(std::size_t(g_variant_get_int32(const_cast<GVariant *>(parameter.gobj()))));
    });
    actions_->add_action(choose);
    insert_action_group("row", actions_);
    // Runs at each opening, so the menu never shows the plan of an earlier one.
    set_create_popup_func([this] { set_menu_model(prepareMenu()); });
}

void VDActionMenuButton::resetImage()
{
    face_.set_paintable(ResourceTextures::named("mg_status_menu_0"));
}

// Affects the next menu only: one already prepared still acts on menuGame_.
void VDActionMenuButton::setGame(const std::shared_ptr<VDGame> &game)
{
    game_ = game;
}

// Position 0 gets no entry, as the loop starts at 1. With 1 and 2 visible, a visible separator at
// 3 and 4 visible, the sections are {1, 2} and {4}; with the separator hidden all three share one
// section. A separator with nothing before it adds no empty section.
Glib::RefPtr<Gio::Menu> VDActionMenuButton::menuForPlan(const ActionMenuPlan &plan)
{
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (std::size_t position = 1; position < ActionMenuPlan::positions; ++position) {
        if (plan.isSeparator(position)) {
            // A separator shows as a new section, only where the plan shows it.
            if (plan.visible[position] && section->get_n_items() > 0) {
                menu->append_section(section);
                section = Gio::Menu::create();
            }
            continue;
        }
        if (!plan.visible[position])
            continue;
        auto item = Gio::MenuItem::create(ActionMenuPolicy::menuLabel(plan.titles[position]), "");
        // The target is the plan position, not the place in the menu: with 2 to 4 hidden, the
        // entry after 1 still sends 5, which choose() can use as an index into the plan.
        item->set_action_and_target("row.choose", Glib::Variant<int>::create(int(position)));
        section->append_item(item);
    }
    if (section->get_n_items() > 0)
        menu->append_section(section);
    return menu;
}

Glib::RefPtr<Gio::MenuModel> VDActionMenuButton::prepareMenu()
{
    const auto game = game_.lock();
    const ActionMenuMoment moment = momentProvider_ ? momentProvider_() : ActionMenuMoment{};
    menuGame_ = game;
    if (!game) {
        VDLog(VDLogLevelWarning, "Action menuNeedsUpdate (no game)");
        menuStatus_.reset();
        // Without a game the policy still makes a plan, from no facts, so the menu and plan_
        // agree.
        plan_ = ActionMenuPolicy::plan(std::nullopt, moment);
    } else {
        const auto status = game->valueForKey("status");
        // A null status stays apart from an empty string, since choose() compares it later.
        menuStatus_ = status.isNull() ? std::nullopt : std::optional<std::string>(status.stringValue());
        VDLog(VDLogLevelInfo, "Action menuNeedsUpdate ({})", VDOutside(game->title()));
        const auto *list = environment_.gameList;
        plan_ = ActionMenuPolicy::plan(ActionMenuFacts::of(*game, list ? list->currentTag() : std::nullopt),
                                       moment);
    }
    return menuForPlan(plan_);
}

void VDActionMenuButton::choose(std::size_t position)
{
    resetImage();
    const auto game = menuGame_.lock();
    // Compares the status at opening with the one now; a game that has gone is passed as false
    // with an empty status.
    if (!ActionMenuPolicy::choiceAllowed(bool(game), menuStatus_, game ? game->status() : std::string())) {
        if (game)
            VDLog(VDLogLevelWarning, "Ignoring Action popup menu (status changed)");
        return;
    }
    // The range is tested first because the position indexes the plan's arrays here and below.
    if (position >= ActionMenuPlan::positions || !plan_.visible[position])
        return;
    const std::string &selector = plan_.selectors[position];
    // The review entry has a callback of its own and does not use its selector.
    if (position == ActionMenuPolicy::reviewPosition) {
        if (environment_.reviewForGame)
            environment_.reviewForGame(game);
    } else if (!selector.empty() && environment_.performAction) {
        environment_.performAction(selector, game);
    }
}
