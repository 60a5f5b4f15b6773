/*
 * Draws an image chosen by the button's state beneath a text label. A change of state flags queues
 * a redraw; the snapshot reduces the flags to one face state, maps that to an image name and
 * paints the texture over the whole area before Gtk::Button draws the label. Title colours take
 * another path: their setters and sensitivity changes rebuild the label's attributes. Subclasses
 * can replace drawFace and still get the state's picture from faceImage.
 */
#include "Client/LibraryViews/Controls/VDHoverButton.hpp"

#include "Client/LibraryViews/Controls/ResourceTextures.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/attrlist.h>

namespace {

// The face is the image: no theme frame, no padding.
void installStyleOnce()
{
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display)
        return;
    // Set only once a display exists, so a button built before that leaves the installing to a
    // later one.
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        ".vd-hover-button { background: none; border: none; box-shadow: none; padding: 0; "
        "min-height: 0; min-width: 0; outline: none; }");
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace

VDHoverButton::VDHoverButton() : Glib::ObjectBase("VDHoverButton")
{
    installStyleOnce();
    add_css_class("vd-hover-button");
    label_.set_ellipsize(Pango::EllipsizeMode::END);
    set_child(label_);
    // Sensitivity decides which of the two title colours applies, so the label's attributes must
    // be rebuilt with it; the redraw below would not do that.
    property_sensitive().signal_changed().connect([this] { updateTitleColor(); });
    signal_state_flags_changed().connect([this](Gtk::StateFlags) { queue_draw(); });
}

void VDHoverButton::setImageName(const std::string &name)
{
    // Rebound rows mostly show the face they showed.
    if (name == names_.normal)
        return;
    names_ = HoverImageNames::derive(name);
    queue_draw();
}

void VDHoverButton::setTitle(const std::string &title)
{
    // The same title again changes nothing: no new layout, nothing told to accessibility.
    if (label_.get_text().raw() != title)
        label_.set_text(title); // plain text: titles may come from data
    // An empty title hides the label, so it takes no part in the button's size.
    label_.set_visible(!title.empty());
}

void VDHoverButton::setDimmedColor(std::optional<Gdk::RGBA> color)
{
    dimmedColor_ = std::move(color);
    updateTitleColor();
}

void VDHoverButton::setTitleColor(std::optional<Gdk::RGBA> color)
{
    titleColor_ = std::move(color);
    updateTitleColor();
}

void VDHoverButton::updateTitleColor()
{
    // The dimmed colour counts only while the button is insensitive and one is set; in other cases
    // the title colour is used. With neither, the attribute list stays empty and the theme's
    // colour shows.
    const std::optional<Gdk::RGBA> &color = (!get_sensitive() && dimmedColor_) ? dimmedColor_ : titleColor_;
    Pango::AttrList attributes;
    if (color) {
        auto foreground = Pango::Attribute::create_attr_foreground(
            guint16(color->get_red_u()), guint16(color->get_green_u()), guint16(color->get_blue_u()));
        attributes.insert(foreground);
    }
    // Replaces the label's whole attribute list, so attributes set through titleLabel() last only
    // until the next colour or sensitivity change.
    label_.set_attributes(attributes);
}

ButtonFaceState VDHoverButton::faceState() const
{
    const auto flags = get_state_flags();
    return buttonFaceState(
        // A button left on (a toggle) shows its pressed face, as a pushed-in button does.
        {(flags & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE ||
             (flags & Gtk::StateFlags::CHECKED) == Gtk::StateFlags::CHECKED,
         (flags & Gtk::StateFlags::INSENSITIVE) != Gtk::StateFlags::INSENSITIVE && get_sensitive(),
         (flags & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT});
}

// A state without an image name of its own falls back to the normal one: if names_.hover is empty,
// Hover gives names_.normal.
std::string VDHoverButton::faceName(ButtonFaceState state) const
{
    switch (state) {
    case ButtonFaceState::Pressed:
        return names_.pressed.empty() ? names_.normal : names_.pressed;
    case ButtonFaceState::Disabled:
        return names_.disabled.empty() ? names_.normal : names_.disabled;
    case ButtonFaceState::Hover:
        return names_.hover.empty() ? names_.normal : names_.hover;
    case ButtonFaceState::Normal:
        break;
    }
    return names_.normal;
}

Glib::RefPtr<Gdk::Texture> VDHoverButton::faceImage(ButtonFaceState state) const
{
    return ResourceTextures::named(faceName(state));
}

void VDHoverButton::drawFace(const Glib::RefPtr<Gtk::Snapshot> &snapshot, ButtonFaceState state)
{
    const auto face = faceImage(state);
    // With no texture for the name nothing is painted here, and the snapshot goes on to draw the
    // title alone.
    if (!face)
        return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
    // Without its own disabled image the face is dimmed, as toolkits do.
    const bool dim = state == ButtonFaceState::Disabled && names_.disabled.empty();
    // The push here and the pop below hang on the same flag; they must stay paired or the
    // snapshot's stack is left unbalanced.
    if (dim)
        snapshot->push_opacity(0.5);
    snapshot->append_texture(face, &bounds);
    if (dim)
        snapshot->pop();
}

void VDHoverButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    // The face goes first so that the label, drawn by Gtk::Button, lies over it.
    drawFace(snapshot, faceState());
    Gtk::Button::snapshot_vfunc(snapshot);
}
