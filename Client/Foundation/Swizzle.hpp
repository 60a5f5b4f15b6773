#pragma once
// Every widget of the application in the application font: one style sheet on the display
// gives all widgets, also those built from .ui files, the interface font's family, while
// sizes and bold survive. The application shell calls it once at start-up, before the
// first window is built.

#include <gdkmm/display.h>

namespace Swizzle {

void installAppFont(const Glib::RefPtr<Gdk::Display> &display);

} // namespace Swizzle
