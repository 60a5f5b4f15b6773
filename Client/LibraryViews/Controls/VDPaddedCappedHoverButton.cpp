#include "Client/LibraryViews/Controls/VDPaddedCappedHoverButton.hpp"

#include "Client/LibraryViews/Controls/CappedButtonGeometry.hpp"

#include <algorithm>

VDPaddedCappedHoverButton::VDPaddedCappedHoverButton() : Glib::ObjectBase("VDPaddedCappedHoverButton")
{
    set_halign(Gtk::Align::END);
    signal_clicked().connect([this] {
        if (toggles_)
            set_active(!active_);
    });
}

void VDPaddedCappedHoverButton::set_active(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (active)
        set_state_flags(Gtk::StateFlags::CHECKED, false);
    else
        unset_state_flags(Gtk::StateFlags::CHECKED);
    toggled_.emit();
}

void VDPaddedCappedHoverButton::setLeftTextPad(double pad)
{
    leftTextPad_ = pad;
    updateFrame();
}

void VDPaddedCappedHoverButton::setRightTextPad(double pad)
{
    rightTextPad_ = pad;
    updateFrame();
}

void VDPaddedCappedHoverButton::setHideTitle(bool hide)
{
    hideTitle_ = hide;
    updateFrame();
}

void VDPaddedCappedHoverButton::setTitle(const std::string &title)
{
    VDHoverButton::setTitle(title);
    updateFrame();
}

int VDPaddedCappedHoverButton::paddedWidth() const
{
    int textWidth = 0;
    if (!hideTitle_ && !title().empty()) {
        // A layout of its own: the label's may be cut to an ellipsis by its last measure.
        auto layout =
            const_cast<VDPaddedCappedHoverButton *>(this)->titleLabel().create_pango_layout(title());
        int height = 0;
        layout->get_pixel_size(textWidth, height);
    }
    return std::max(
        0, int(CappedButtonGeometry::paddedWidth(textWidth, leftTextPad_, rightTextPad_, hideTitle_)));
}

void VDPaddedCappedHoverButton::updateFrame()
{
    auto &label = titleLabel();
    label.set_visible(!hideTitle_ && !title().empty());
    const double shift = CappedButtonGeometry::titleShift(leftTextPad_, rightTextPad_);
    // The label is centred; margins on one side move it by the shift.
    label.set_margin_start(shift > 0 ? int(2 * shift) : 0);
    label.set_margin_end(shift < 0 ? int(-2 * shift) : 0);
    // The button's layout manager sizes it to its child; the pads widen it beyond that.
    set_size_request(paddedWidth(), -1);
}
