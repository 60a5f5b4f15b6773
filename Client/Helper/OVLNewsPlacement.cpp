/*
 * Computes a window's top-left point from the work area, the window's size and the chosen corner.
 */
#include "Client/Helper/OVLNewsPlacement.hpp"

namespace {
constexpr int margin = 10;
}

std::pair<int, int> OVLNewsWindowOrigin(std::int64_t corner, const Platform::ScreenRect &area, int width,
                                        int height)
{
    const int left = area.x + margin;
    // The window's own width is taken off too: an area from 0 to 1920 and a 300 wide window give
    // 1920 - 300 - 10 = 1610.
    const int right = area.x + area.width - width - margin;
    const int top = area.y + margin;
    const int bottom = area.y + area.height - height - margin;
    switch (corner) {
    case 1:
        return {right, bottom};
    case 2:
        return {left, bottom};
    case 3:
        return {left, top};
    default:
        return {right, top};
    }
}
