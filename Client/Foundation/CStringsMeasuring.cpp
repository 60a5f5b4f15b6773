/*
 * Measures text by passing it to Platform::TextMetrics::sizeForWidth with the caller's font, after
 * a shared check that logs an error and leads to a zero result when the font is absent. The two
 * one-dimensional functions open up the other dimension and return one side of the measured size.
 */
#include "Client/Foundation/CStringsMeasuring.hpp"

#include "Client/Foundation/VDLog.hpp"

#include <cfloat>

namespace CStrings {

namespace {

bool haveFont(const std::optional<Pango::FontDescription> &font, const char *operation)
{
    if (font)
        return true;
    VDLog(VDLogLevelError, "[{} {}]: Internal Error 561-3810: Nil font", "CStrings", operation);
    return false;
}

} // namespace

Platform::TextMetrics::Size sizeForWidth(const std::string &text, float width, float height,
                                         const std::optional<Pango::FontDescription> &font)
{
    if (!haveFont(font, "sizeForWidth"))
        return {};
    return Platform::TextMetrics::sizeForWidth(text, *font, width, height);
}

float heightForWidth(const std::string &text, float width, const std::optional<Pango::FontDescription> &font)
{
    if (!haveFont(font, "heightForWidth"))
        return 0;
    // FLT_MAX serves as a height no text reaches, so the width alone constrains the layout.
    return float(Platform::TextMetrics::sizeForWidth(text, *font, width, FLT_MAX).height);
}

float widthForHeight(const std::string &text, float height, const std::optional<Pango::FontDescription> &font)
{
    if (!haveFont(font, "widthForHeight"))
        return 0;
    return float(Platform::TextMetrics::sizeForWidth(text, *font, FLT_MAX, height).width);
}

} // namespace CStrings
