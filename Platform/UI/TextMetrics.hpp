#pragma once
// Measures text with Pango the way a text box lays it out: words wrap at the box's width,
// only whole lines that fit its height count, and a final line break adds no empty line.

#include <pangomm/fontdescription.h>
#include <string>

namespace Platform::TextMetrics {

struct Size {
    double width = 0;
    double height = 0;
};

// Size used by text in a box of width × height points; the zero size for an empty text.
Size sizeForWidth(const std::string &text, const Pango::FontDescription &font, double width, double height);

// Height with the height unbounded; width with the width unbounded (no wrapping).
double heightForWidth(const std::string &text, const Pango::FontDescription &font, double width);
double widthForHeight(const std::string &text, const Pango::FontDescription &font, double height);

} // namespace Platform::TextMetrics
