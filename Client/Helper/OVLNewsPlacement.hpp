#pragma once
// Where a news window goes: a corner of the work area, 10 pixels inside it.

#include "Platform/UI/X11Desktop.hpp"

#include <cstdint>
#include <utility>

// 1 bottom right, 2 bottom left, 3 top left, anything else top right. Screen coordinates
// grow downwards.
std::pair<int, int> OVLNewsWindowOrigin(std::int64_t corner, const Platform::ScreenRect &workArea, int width,
                                        int height);
