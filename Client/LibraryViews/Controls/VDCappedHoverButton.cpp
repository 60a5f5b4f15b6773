/*
 * Draws a button face in three parts: a left cap, a right cap and the inherited face image between
 * them. The setters turn a base name into four texture names, and drawFace picks one per side by
 * the face state, looks it up and lets CappedButtonGeometry place the parts from the cap widths.
 */
#include "Client/LibraryViews/Controls/VDCappedHoverButton.hpp"

#include "Client/LibraryViews/Controls/CappedButtonGeometry.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"

#include <gtkmm/snapshot.h>

namespace {

std::array<std::string, 4> capNames(const std::string &name)
{
    return {name + "_0", name + "_1", name + "_2", name + "_3"};
}

void draw(const Glib::RefPtr<Gtk::Snapshot> &snapshot, const Glib::RefPtr<Gdk::Texture> &texture,
          const ButtonRect &r)
{
    // A missing texture or a part left with no width is skipped on its own, so the other parts are
    // still drawn.
    if (!texture || r.width <= 0)
        return;
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(float(r.x), float(r.y), float(r.width), float(r.height));
    snapshot->append_texture(texture, &rect);
}

} // namespace

void VDCappedHoverButton::setLeftCapWithName(const std::string &name)
{
    leftCaps_ = capNames(name);
    queue_draw();
}

void VDCappedHoverButton::setRightCapWithName(const std::string &name)
{
    rightCaps_ = capNames(name);
    queue_draw();
}

void VDCappedHoverButton::drawFace(const Glib::RefPtr<Gtk::Snapshot> &snapshot, ButtonFaceState state)
{
    // The enumerator's value is the index into the four names, so its values must stay within 0 to
    // 3 and in the order of the name suffixes.
    const auto index = std::size_t(state);
    // Before a setter has run the names are empty: no lookup is made and the cap counts as zero
    // wide in the layout.
    const auto left =
        leftCaps_[index].empty() ? Glib::RefPtr<Gdk::Texture>() : ResourceTextures::named(leftCaps_[index]);
    const auto right =
        rightCaps_[index].empty() ? Glib::RefPtr<Gdk::Texture>() : ResourceTextures::named(rightCaps_[index]);
    const auto layout = CappedButtonGeometry::layout({0, 0, double(get_width()), double(get_height())},
                                                     left ? left->get_intrinsic_width() : 0,
                                                     right ? right->get_intrinsic_width() : 0);
    draw(snapshot, left, layout.left);
    draw(snapshot, right, layout.right);
    draw(snapshot, faceImage(state), layout.middle);
}
