#pragma once
// The arithmetic of capped buttons: where the caps and the stretched middle go, how far the
// text pads shift the title, and the width a padded button takes for its title (its right
// edge staying put). Points; needs no display.

struct ButtonRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ButtonRect &) const = default;
};

struct CappedButtonLayout {
    ButtonRect left;
    ButtonRect middle;
    ButtonRect right;
};

namespace CappedButtonGeometry {

// Caps of the given widths (0 for a missing cap) at both ends, the middle between them.
CappedButtonLayout layout(const ButtonRect &frame, double leftCapWidth, double rightCapWidth);
// Horizontal shift of the title: floor((left - right) / 2), 0 when the pads are equal.
double titleShift(double leftTextPad, double rightTextPad);
// floor(text + left + right - (8 when the title is hidden)); a hidden title measures 0.
double paddedWidth(double textWidth, double leftTextPad, double rightTextPad, bool hideTitle);
// The new x that keeps the right edge where it was.
double xKeepingRightEdge(double oldX, double oldWidth, double newWidth);

} // namespace CappedButtonGeometry
