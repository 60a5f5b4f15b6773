#pragma once
// Colours from 0-255 components, as designers give them.

#include <cstdint>
#include <gdkmm/rgba.h>

namespace NSColorEx {

inline Gdk::RGBA colorWithDeviceIntRed(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                       std::uint8_t alpha)
{
    return Gdk::RGBA(red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0);
}

} // namespace NSColorEx
