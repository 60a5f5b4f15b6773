/*
 * Lays the text out with Pango in a context shared by all calls, then walks its lines from the
 * top, widening the result to the widest line and lowering it to the last line that fits. The two
 * one-sided measures call the same walk with the other side unbounded. Pango counts in units of
 * 1/PANGO_SCALE point, so sizes are converted on the way in and out.
 */
#include "Platform/UI/TextMetrics.hpp"

#include <algorithm>
#include <limits>
#include <pango/pangocairo.h>

namespace Platform::TextMetrics {

namespace {

constexpr double unbounded = std::numeric_limits<float>::max();

PangoContext *sharedContext()
{
    // Measuring needs fonts, not a display: the cairo font map works everywhere.
    static PangoContext *context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    return context;
}

} // namespace

Size sizeForWidth(const std::string &text, const Pango::FontDescription &font, double width, double height)
{
    if (text.empty() || width <= 0 || height <= 0)
        return {};
    PangoLayout *layout = pango_layout_new(sharedContext());
    pango_layout_set_text(layout, text.data(), int(text.size()));
    pango_layout_set_font_description(layout, font.gobj());
    // An unbounded width leaves the layout's width unset, so lines end only at breaks in the text.
    // A bounded one is capped after scaling, as a large width would overflow the int Pango takes.
    if (width < unbounded) {
        pango_layout_set_width(layout,
                               int(std::min(width * PANGO_SCALE, double(std::numeric_limits<int>::max()))));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    const bool endsWithBreak = text.back() == '\n';
    Size used;
    PangoLayoutIter *lines = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine *line = pango_layout_iter_get_line_readonly(lines);
        const bool last = pango_layout_iter_at_last_line(lines);
        // "a\n" lays out as two lines and measures as one; "\n" alone keeps its first empty line,
        // which is not the last.
        if (last && endsWithBreak && line->length == 0)
            break; // the empty line after a final break
        int top = 0, bottom = 0;
        pango_layout_iter_get_line_yrange(lines, &top, &bottom);
        const double lineBottom = double(bottom) / PANGO_SCALE;
        if (lineBottom > height)
            break;
        PangoRectangle logical{};
        pango_layout_iter_get_line_extents(lines, nullptr, &logical);
        // The line's offset counts too, so the width reaches to its right edge.
        used.width = std::max(used.width, double(logical.x + logical.width) / PANGO_SCALE);
        used.height = lineBottom;
    } while (pango_layout_iter_next_line(lines));
    pango_layout_iter_free(lines);
    g_object_unref(layout);
    return used;
}

double heightForWidth(const std::string &text, const Pango::FontDescription &font, double width)
{
    return sizeForWidth(text, font, width, unbounded).height;
}

double widthForHeight(const std::string &text, const Pango::FontDescription &font, double height)
{
    return sizeForWidth(text, font, unbounded, height).width;
}

} // namespace Platform::TextMetrics
