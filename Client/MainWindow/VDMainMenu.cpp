/*
 * Builds the menu model and ties each item to a Gio action on the application or the window, by
 * its scope. addItem stores the item in items_, which owns it, and in byName_, which points to it
 * for lookups by name. apply then carries a VDMenuState over to the actions and to the full-screen
 * label. The row heights share one radio action kept outside items_, so labelOf,
 * detailedActionName and itemNames do not cover them.
 */
#include "Client/MainWindow/VDMainMenu.hpp"

#include <giomm/menuitem.h>

VDMainMenu::VDMainMenu(Gtk::ApplicationWindow &window, Gtk::Application &application)
    : window_(window), application_(application)
{
    bar_.add_css_class("orvelle-menubar");
}

VDMainMenu::~VDMainMenu()
{
    // The application outlives the window: its actions must not call into a gone menu.
    for (const auto &placed : items_) {
        if (placed->item.scope == Scope::Application)
            application_.remove_action(placed->item.name);
        else
            window_.remove_action(placed->item.name);
        // The application keeps the accelerators for window actions too, so they are cleared in
        // both scopes.
        application_.unset_accels_for_action(placed->detailed);
    }
    if (rowHeight_)
        window_.remove_action(rowHeight_->get_name());
}

Glib::RefPtr<Gio::Menu> VDMainMenu::addMenu(const std::string &title)
{
    auto menu = Gio::Menu::create();
    // The submenu is linked, not copied, so sections added to the returned menu later still
    // appear.
    model_->append_submenu(title, menu);
    return menu;
}

Glib::RefPtr<Gio::Menu> VDMainMenu::addSection(const Glib::RefPtr<Gio::Menu> &menu)
{
    auto section = Gio::Menu::create();
    menu->append_section(section);
    return section;
}

// Names need to be unique across both scopes: byName_ keeps only the newest item of a name.
void VDMainMenu::addItem(const Glib::RefPtr<Gio::Menu> &section, Item item)
{
    auto placed = std::make_unique<Placed>();
    // Copied for the handler, since item itself is moved into placed further down.
    auto activate = item.activate;
    if (item.checkable)
        placed->action = Gio::SimpleAction::create_bool(item.name, false);
    else
        placed->action = Gio::SimpleAction::create(item.name);
    // With a handler connected, GSimpleAction no longer flips a boolean state by itself, so a
    // check mark changes only when apply sets it.
    placed->action->signal_activate().connect([activate](const Glib::VariantBase &) {
        if (activate)
            activate();
    });
    if (item.scope == Scope::Application) {
        application_.add_action(placed->action);
        placed->detailed = "app." + item.name;
    } else {
        window_.add_action(placed->action);
        placed->detailed = "win." + item.name;
    }
    if (!item.accelerator.empty())
        application_.set_accels_for_action(placed->detailed, {item.accelerator});
    section->append(item.label, placed->detailed);
    placed->section = section;
    placed->item = std::move(item);
    // The pointer stays valid as items_ grows, because the vector moves the unique_ptr and not the
    // Placed it owns.
    byName_[placed->item.name] = placed.get();
    items_.push_back(std::move(placed));
}

void VDMainMenu::addRowHeightItems(const Glib::RefPtr<Gio::Menu> &section, std::function<void(int)> choose)
{
    rowHeight_ = Gio::SimpleAction::create_radio_integer("row-height", 85);
    rowHeight_->signal_activate().connect([choose](const Glib::VariantBase &value) {
        // The type is tested first because cast_dynamic throws on a mismatch. The handler only
        // reports the choice; the mark moves when apply sets the new state.
        if (value.is_of_type(Glib::VARIANT_TYPE_INT32) && choose)
            choose(Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(value).get());
    });
    window_.add_action(rowHeight_);
    for (int height : VDMenuTag::RowHeights) {
        auto entry = Gio::MenuItem::create(std::to_string(height) + " Pixel Rows", "");
        // All entries name the same action and differ in their target; the entry whose target
        // equals the action's state is shown as chosen.
        entry->set_action_and_target("win.row-height", Glib::Variant<int>::create(height));
        section->append_item(entry);
    }
}

void VDMainMenu::relabel(Placed &placed, const std::string &label)
{
    // An unchanged label returns here, so repeated apply calls do not rebuild the menu entry.
    if (placed.item.label == label)
        return;
    auto &section = placed.section;
    for (int index = 0; index < section->get_n_items(); ++index) {
        gchar *target = nullptr;
        if (!g_menu_model_get_item_attribute(G_MENU_MODEL(section->gobj()), index, G_MENU_ATTRIBUTE_ACTION,
                                             "s", &target))
            continue;
        const bool same = placed.detailed == target;
        g_free(target);
        if (!same)
            continue;
        // A Gio::Menu entry cannot be edited in place, so it is replaced at the same index, which
        // keeps its position. The new entry carries just the label and the action.
        section->remove(index);
        section->insert(index, label, placed.detailed);
        placed.item.label = label;
        return;
    }
}

void VDMainMenu::apply(const VDMenuState &state)
{
    for (const auto &placed : items_) {
        const int tag = placed->item.tag;
        if (placed->item.validated)
            placed->action->set_enabled(VDMenuItemEnabled(tag, state));
        if (placed->item.checkable) {
            // An item's own checkedWhen takes precedence over the answer derived from its tag.
            const bool checked =
                placed->item.checkedWhen ? placed->item.checkedWhen() : VDMenuItemChecked(tag, state);
            placed->action->set_state(Glib::Variant<bool>::create(checked));
        }
    }
    if (auto found = byName_.find(fullScreenItem_); found != byName_.end())
        relabel(*found->second, VDFullScreenTitle(state));
    if (rowHeight_) {
        // One action serves all the heights, so the answer for tag 85 enables or disables them
        // together. Below, a stored height of 0 counts as 85.
        rowHeight_->set_enabled(VDMenuItemEnabled(85, state));
        const int height = state.rowHeight == 0 ? 85 : static_cast<int>(state.rowHeight);
        // A stored height the menu does not offer leaves every item unmarked.
        rowHeight_->set_state(Glib::Variant<int>::create(VDIsRowHeightTag(height) ? height : 0));
    }
}

Glib::RefPtr<Gio::SimpleAction> VDMainMenu::action(const std::string &name) const
{
    // Still null if addRowHeightItems has not run.
    if (name == "row-height")
        return rowHeight_;
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second->action;
}

bool VDMainMenu::isEnabled(const std::string &name) const
{
    const auto found = action(name);
    return found && found->get_enabled();
}

std::string VDMainMenu::labelOf(const std::string &name) const
{
    const auto found = byName_.find(name);
    return found == byName_.end() ? std::string() : found->second->item.label;
}

std::string VDMainMenu::detailedActionName(const std::string &name) const
{
    const auto found = byName_.find(name);
    return found == byName_.end() ? std::string() : found->second->detailed;
}

bool VDMainMenu::activate(const std::string &name)
{
    const auto found = action(name);
    // An unknown name and a disabled item both give false, and the item's callback does not run.
    if (!found || !found->get_enabled())
        return false;
    found->activate();
    return true;
}

std::vector<std::string> VDMainMenu::itemNames() const
{
    // Names come in the order of the addItem calls.
    std::vector<std::string> names;
    for (const auto &placed : items_)
        names.push_back(placed->item.name);
    return names;
}
