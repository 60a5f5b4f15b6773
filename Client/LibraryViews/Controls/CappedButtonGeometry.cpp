/*
 * Works out positions and widths along x from the values passed in, keeping no state between
 * calls.
 */
#include "Client/LibraryViews/Controls/CappedButtonGeometry.hpp"

#include <cmath>

namespace CappedButtonGeometry {

CappedButtonLayout layout(const ButtonRect &frame, double leftCapWidth, double rightCapWidth)
{
    CappedButtonLayout result;
    result.left = {frame.x, frame.y, leftCapWidth, frame.height};
    result.right = {frame.x + frame.width - rightCapWidth, frame.y, rightCapWidth, frame.height};
    // The middle takes what the caps leave: a frame at x 10, 100 wide, with caps of 8 and 12 gives
    // x 18 and width 80.
    result.middle = {frame.x + leftCapWidth, frame.y, frame.width - leftCapWidth - rightCapWidth,
                     frame.height};
    return result;
}

double titleShift(double leftTextPad, double rightTextPad)
{
    if (leftTextPad == rightTextPad)
        return 0;
    // floor goes down for negative shifts too: pads 3 and 6 give -2.
    return std::floor((leftTextPad - rightTextPad) / 2);
}

double paddedWidth(double textWidth, double leftTextPad, double rightTextPad, bool hideTitle)
{
    const double text = hideTitle ? 0 : textWidth;
    return std::floor(text + leftTextPad + rightTextPad - (hideTitle ? 8 : 0));
}

double xKeepingRightEdge(double oldX, double oldWidth, double newWidth)
{
    return oldX - (newWidth - oldWidth);
}

} // namespace CappedButtonGeometry
