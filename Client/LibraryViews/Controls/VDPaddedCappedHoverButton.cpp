#include "Client/LibraryViews/Controls/VDPaddedCappedHoverButton.hpp"

#include "Client/LibraryViews/Controls/CappedButtonGeometry.hpp"

#include <algorithm>

VDPaddedCappedHoverButton::VDPaddedCappedHoverButton()
{
    set_halign(Gtk::Align::END);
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
        auto layout = const_cast<VDPaddedCappedHoverButton *>(this)->titleLabel().get_layout();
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
    queue_resize();
}

void VDPaddedCappedHoverButton::measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum,
                                              int &natural, int &minimum_baseline,
                                              int &natural_baseline) const
{
    VDCappedHoverButton::measure_vfunc(orientation, for_size, minimum, natural, minimum_baseline,
                                       natural_baseline);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        const int width = paddedWidth();
        minimum = std::max(minimum, width);
        natural = std::max(minimum, width);
    }
}
