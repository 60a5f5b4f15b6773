#pragma once
// Measuring plain text in a font (the string side of the text measuring helpers).

#include "Platform/UI/TextMetrics.hpp"

#include <optional>
#include <pangomm/fontdescription.h>
#include <string>

namespace CStrings {

// The zero size, and an error logged, without a font.
Platform::TextMetrics::Size sizeForWidth(const std::string &text, float width, float height,
                                         const std::optional<Pango::FontDescription> &font);
float heightForWidth(const std::string &text, float width, const std::optional<Pango::FontDescription> &font);
float widthForHeight(const std::string &text, float height,
                     const std::optional<Pango::FontDescription> &font);

} // namespace CStrings
