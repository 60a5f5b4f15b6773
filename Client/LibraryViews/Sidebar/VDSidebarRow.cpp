/*
 * Builds one row from an image, a label, a hidden entry and a badge, and lets it be dressed again
 * with each look it is given. Whether the entry is visible is the only record that a rename is
 * running. Enter, Escape, loss of focus and a look that is not editable all finish it through
 * endRename, which tells the owner through the callbacks.
 */
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"

#include "Client/LibraryViews/Controls/ResourceTextures.hpp"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>

namespace {

const char *kindClass(VDSidebarRowLook::Kind kind)
{
    switch (kind) {
    case VDSidebarRowLook::Kind::Section:
        return "sb-section";
    case VDSidebarRowLook::Kind::Header:
        return "sb-header";
    case VDSidebarRowLook::Kind::Divider:
        return "sb-divider";
    case VDSidebarRowLook::Kind::Item:
        break;
    }
    return "sb-item";
}

} // namespace

VDSidebarRow::VDSidebarRow() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
{
    add_css_class("sb-row");
    label_.set_xalign(0);
    label_.set_hexpand(true);
    label_.set_ellipsize(Pango::EllipsizeMode::END);
    editor_.set_hexpand(true);
    editor_.set_visible(false);
    badge_.add_css_class("sb-badge");
    badge_.set_valign(Gtk::Align::CENTER);
    badge_.set_visible(false);
    append(image_);
    append(label_);
    append(editor_);
    append(badge_);

    editor_.signal_activate().connect([this] { endRename(true); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape)
                return false;
            endRename(false);
            return true;
        },
        false);
    editor_.add_controller(keys);
    auto focus = Gtk::EventControllerFocus::create();
    // Leaving the entry keeps what was typed, as Enter does; Escape discards it.
    focus->signal_leave().connect([this] {
        if (renaming())
            endRename(true);
    });
    editor_.add_controller(focus);
}

void VDSidebarRow::show(const VDSidebarRowLook &look)
{
    // The row may have shown another kind before, so all four classes go before one is added.
    for (const char *name : {"sb-section", "sb-header", "sb-divider", "sb-item"})
        remove_css_class(name);
    add_css_class(kindClass(look.kind));
    look.selected ? add_css_class("sb-selected") : remove_css_class("sb-selected");
    look.greyed ? add_css_class("sb-greyed") : remove_css_class("sb-greyed");
    editable_ = look.editable;
    // A rename cannot outlive the row's right to be edited: the typed text is dropped, and
    // editEnded still runs.
    if (!editable_ && renaming())
        endRename(false);

    const bool divider = look.kind == VDSidebarRowLook::Kind::Divider;
    std::optional<std::string> picture = look.image;
    if (look.bullet)
        picture = "sb_bullet";
    image_.set_visible(picture.has_value());
    if (picture) {
        image_.set(ResourceTextures::named(*picture));
        const int size = look.kind == VDSidebarRowLook::Kind::Section ? 22 : 8;
        image_.set_pixel_size(size);
        image_.set_hexpand(divider);
        if (divider)
            image_.set_size_request(-1, 10);
    }
    // During a rename the label stays hidden but still takes the new text, which is what endRename
    // later compares the typed name with.
    label_.set_visible(!divider && !renaming());
    label_.set_text(look.text);
    badge_.set_visible(look.badge.has_value());
    badge_.set_text(look.badge.value_or(""));
}

void VDSidebarRow::beginRename()
{
    // What the user has typed so far stays.
    if (renaming())
        return;
    editor_.set_text(label_.get_text());
    label_.set_visible(false);
    editor_.set_visible(true);
    editor_.grab_focus();
    editor_.select_region(0, -1);
}

// The entry is hidden before the callbacks run, so they see renaming() as false and a second call
// returns at once. editEnded comes first, then renamed, and that only for a changed name: with the
// label "Puzzle", typing "Arcade" reports it, while "Puzzle" does not. The label itself keeps the
// old text until show sets another.
void VDSidebarRow::endRename(bool commit)
{
    if (!renaming())
        return;
    const std::string name = editor_.get_text();
    editor_.set_visible(false);
    label_.set_visible(true);
    if (editEnded)
        editEnded();
    if (commit && renamed && name != label_.get_text().raw())
        renamed(name);
}
