/*
 * Passes the display on to Platform::AppFont, which installs the font.
 */
#include "Client/Foundation/Swizzle.hpp"

#include "Platform/UI/AppFont.hpp"

namespace Swizzle {

void installAppFont(const Glib::RefPtr<Gdk::Display> &display)
{
    Platform::AppFont::install(display);
}

} // namespace Swizzle
