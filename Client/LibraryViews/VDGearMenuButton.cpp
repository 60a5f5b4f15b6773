/*
 * Builds a menu button from a policy table: one action per entry, the switches in a first section
 * and a single command in a second. A chosen switch goes through choose(), which stores the
 * flipped setting, has the game list rebuild its filter and then refreshes the actions; the
 * command is passed on to the host. The settings hold the truth and the check marks are copies of
 * them, so a setting changed elsewhere shows only after refresh().
 */
#include "Client/LibraryViews/VDGearMenuButton.hpp"

#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/LibraryViews/ActionMenuPolicy.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"
#include "Client/LibraryViews/GearMenuPolicy.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <giomm/menuitem.h>
#include <gtkmm/popover.h>

namespace {

// Index in GearMenuPolicy::entries of the one entry that is a command, not a switch. The
// constructor attaches the switches' section on reaching it, so without an entry at this index the
// menu would stay empty.
constexpr std::size_t addYourOwn = 4;

} // namespace

std::string VDGearMenuButton::actionName(std::size_t index)
{
    return "entry" + std::to_string(index);
}

// Only a reference to the environment is kept, so the environment has to outlive the button.
VDGearMenuButton::VDGearMenuButton(const VDGameViewEnvironment &environment) : environment_(environment)
{
    add_css_class("flat");
    add_css_class("vd-gear");
    set_child(face_);
    actions_ = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    auto switches = Gio::Menu::create();
    for (std::size_t i = 0; i < GearMenuPolicy::entries.size(); ++i) {
        const auto &entry = GearMenuPolicy::entries[i];
        Glib::RefPtr<Gio::SimpleAction> action;
        if (i == addYourOwn) {
            action = Gio::SimpleAction::create(actionName(i));
            action->signal_activate().connect([this, i](const Glib::VariantBase &) { choose(i); });
        } else {
            // Stateful: the menu shows a check mark; the state is the setting's.
            action = Gio::SimpleAction::create_bool(actionName(i), setting(entry.defaultsKey));
            // With a handler connected, GIO does not toggle the boolean state itself on
            // activation; the check mark moves only when refresh() sets it.
            action->signal_activate().connect([this, i](const Glib::VariantBase &) { choose(i); });
        }
        actions_->add_action(action);
        const std::string label =
            ActionMenuPolicy::menuLabel(VDGameServices::current()->localized("VDGameViewMenus", entry.title));
        if (i == addYourOwn) {
            menu->append_section(switches);
            auto last = Gio::Menu::create();
            last->append(label, "gear." + actionName(i));
            menu->append_section(last);
        } else {
            switches->append(label, "gear." + actionName(i));
        }
    }
    insert_action_group("gear", actions_);
    set_menu_model(menu);
    setFaceImage("mg_gearmenu_0");
    // Has to follow set_menu_model(), which creates the popover.
    if (auto *popover = get_popover())
        popover->signal_show().connect([this] { refresh(); });
    refresh();
}

void VDGearMenuButton::setFaceImage(const std::string &name)
{
    face_.set_paintable(ResourceTextures::named(name));
}

bool VDGearMenuButton::setting(const std::string &key) const
{
    auto &defaults =
        environment_.defaults ? *environment_.defaults : Platform::UserDefaults::standardUserDefaults();
    return defaults.boolForKey(key);
}

void VDGearMenuButton::refresh()
{
    // With no callback set, the view counts as 1, My Games, while online and signed in count as
    // no.
    const int view = environment_.currentView ? environment_.currentView() : 1;
    const bool online = environment_.isOnline && environment_.isOnline();
    const bool signedIn = environment_.isSignedIn && environment_.isSignedIn();
    for (std::size_t i = 0; i < GearMenuPolicy::entries.size(); ++i) {
        auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(actionName(i)));
        if (!action)
            continue;
        action->set_enabled(GearMenuPolicy::isEnabled(i, view, online, signedIn));
        if (i != addYourOwn)
            action->set_state(Glib::Variant<bool>::create(setting(GearMenuPolicy::entries[i].defaultsKey)));
    }
}

void VDGearMenuButton::choose(std::size_t index)
{
    if (index == addYourOwn) {
        if (environment_.performAction)
            environment_.performAction("onShowAddLocalWindow:", nullptr);
        return;
    }
    auto &defaults =
        environment_.defaults ? *environment_.defaults : Platform::UserDefaults::standardUserDefaults();
    const std::string key = GearMenuPolicy::entries[index].defaultsKey;
    // Stored before the rebuild, so that whatever the rebuild reads from the settings is already
    // the new value.
    defaults.setBool(!defaults.boolForKey(key), key);
    if (environment_.gameList)
        environment_.gameList->rebuildFilterAndRearrangeObjects();
    refresh();
}
