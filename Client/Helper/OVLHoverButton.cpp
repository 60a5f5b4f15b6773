/*
 * Swaps the picture of a frameless button as the pointer enters, leaves, presses and releases. The
 * event controllers only call the four pointer methods, which pass the new face to show(), so the
 * look can be driven without real events.
 */
#include "Client/Helper/OVLHoverButton.hpp"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

namespace {

Glib::RefPtr<Gdk::Texture> load(const std::string &file)
{
    // A file that cannot be loaded gives an empty texture instead of an exception, and show()
    // copes with that.
    try {
        return Gdk::Texture::create_from_filename(file);
    } catch (const Glib::Error &) {
        return {};
    }
}

} // namespace

OVLHoverButton::OVLHoverButton()
{
    set_has_frame(false);
    add_css_class("flat");
    picture_.set_can_shrink(false);
    set_child(picture_);
    auto motion = Gtk::EventControllerMotion::create();
    // Captures the bare pointer: a counted one would make the controller own itself through its
    // own signal and never be freed.
    motion->signal_enter().connect([this, motion = motion.get()](double, double) {
        pointerEntered((motion->get_current_event_state() & Gdk::ModifierType::BUTTON1_MASK) ==
                       Gdk::ModifierType::BUTTON1_MASK);
    });
    motion->signal_leave().connect([this] { pointerLeft(); });
    add_controller(motion);
    auto click = Gtk::GestureClick::create();
    // In the capture phase the press is seen here before the button's own click handling can claim
    // it.
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_pressed().connect([this](int, double, double) { pressed(); });
    click->signal_released().connect([this](int, double, double) { released(); });
    add_controller(click);
}

void OVLHoverButton::setImages(const std::string &idleFile, const std::string &hoverFile,
                               const std::string &downFile)
{
    idle_ = load(idleFile);
    hover_ = load(hoverFile);
    down_ = load(downFile);
    // Draws the current face again, so new pictures appear without waiting for the pointer.
    show(face_);
}

void OVLHoverButton::show(Face face)
{
    face_ = face;
    const auto &texture = face == Face::Down ? down_ : face == Face::Hover ? hover_ : idle_;
    // A missing hover or pressed picture falls back to the idle one.
    picture_.set_paintable(texture ? texture : idle_);
}

void OVLHoverButton::pointerEntered(bool buttonHeld)
{
    mouseIn_ = true;
    show(buttonHeld ? Face::Down : Face::Hover);
}

void OVLHoverButton::pointerLeft()
{
    mouseIn_ = false;
    show(Face::Idle);
}

void OVLHoverButton::pressed()
{
    show(Face::Down);
}

void OVLHoverButton::released()
{
    // A release outside the button returns to idle, since pointerLeft() has cleared mouseIn_.
    show(mouseIn_ ? Face::Hover : Face::Idle);
}
