/*
 * Paints the tile in layers with cairo: the application icon, then, while there are downloads, a
 * badge disc, its progress slice, a shadowed ring and the count. The order matters, since each
 * layer covers part of the one below. Badge geometry is worked out from the bottom up and
 * converted to cairo's downward y inside draw. The same drawing serves a caller's context and the
 * off-screen surface that render makes.
 */
#include "Client/Shell/DockTileView.hpp"

#include "Platform/System/Bundle.hpp"

#include <cmath>
#include <filesystem>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <pangomm/fontdescription.h>
#include <pangomm/init.h>
#include <pangomm/layout.h>

namespace {

constexpr double pi = 3.14159265358979323846;

Glib::RefPtr<Pango::Layout> countLayout(const Cairo::RefPtr<Cairo::Context> &context, const std::string &text,
                                        double size)
{
    // The C++ wrappers must be known even where no toolkit was started (the tile is drawn
    // off screen).
    static const bool wrapped = [] {
        Pango::init();
        return true;
    }();
    (void)wrapped;
    auto layout = Pango::Layout::create(context);
    // "Sans Bold" stands in wherever the preferred face is missing.
    Pango::FontDescription font("Helvetica, Sans Bold");
    font.set_weight(Pango::Weight::BOLD);
    // An absolute size is in device units, not points, so the font size can be compared directly
    // with the badge radius.
    font.set_absolute_size(size * PANGO_SCALE);
    layout->set_font_description(font);
    layout->set_text(text);
    return layout;
}

void ovalPath(const Cairo::RefPtr<Cairo::Context> &context, double cx, double cy, double radius)
{
    // Starting a new path drops any current point, which arc would otherwise join to the circle
    // with a line.
    context->begin_new_path();
    context->arc(cx, cy, radius, 0, 2 * pi);
    context->close_path();
}

// A radial fill from the centre: the light colour there, the base at the rim.
void radialFill(const Cairo::RefPtr<Cairo::Context> &context, double cx, double cy, double radius, double r,
                double g, double b, double towardWhite)
{
    // The paint below fills the whole clip region, so the caller must have clipped to the badge
    // shape first.
    auto gradient = Cairo::RadialGradient::create(cx, cy, 0, cx, cy, radius);
    // Each channel moves toward 1 by the given share: 0.85 with a share of 0.85 becomes 0.85 +
    // 0.15 * 0.85 = 0.9775.
    gradient->add_color_stop_rgb(0, r + (1 - r) * towardWhite, g + (1 - g) * towardWhite,
                                 b + (1 - b) * towardWhite);
    gradient->add_color_stop_rgb(1, r, g, b);
    context->set_source(gradient);
    context->paint();
}

Glib::RefPtr<Gdk::Pixbuf> applicationIcon()
{
    // Loaded once per process. A missing or unreadable picture leaves a null pointer, which is
    // kept as well, and the plain tile is then drawn each time.
    static Glib::RefPtr<Gdk::Pixbuf> icon = [] {
        Glib::RefPtr<Gdk::Pixbuf> loaded;
        if (auto bundle = Platform::Bundle::mainBundle()) {
            const auto path = std::filesystem::path(bundle->resourcesPath()) / "orvelle.png";
            try {
                if (std::filesystem::exists(path))
                    loaded = Gdk::Pixbuf::create_from_file(path.string());
            } catch (const Glib::Error &) {
            }
        }
        return loaded;
    }();
    return icon;
}

} // namespace

DockTileView::Rect DockTileView::badgeRect(double width, double height)
{
    // For a 128 by 128 tile the badge is 51 by 51 (51.2 cut down) with x = 128 - 51 - 5 = 72 and y
    // = 5, counted from the bottom.
    const double badgeWidth = std::trunc(width * double(0.4f));
    const double badgeHeight = std::trunc(height * double(0.4f));
    return {width - badgeWidth - 5, 5, badgeWidth, badgeHeight};
}

double DockTileView::countFontSize(const std::string &text, double radius, double *textWidth)
{
    // The one-pixel surface is there only to give the layout a context to measure with; nothing is
    // drawn on it.
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, 1, 1);
    auto context = Cairo::Context::create(surface);
    double size = radius;
    int width = 0, height = 0;
    countLayout(context, text, size)->get_pixel_size(width, height);
    // Starts at the radius and shrinks by one until the text fits 1.5 radii, the space inside the
    // ring. With a radius of 25.5 the limit is 38.25 pixels. The second condition ends the loop
    // for text that never fits.
    while (width > 1.5 * radius && size > 1) {
        size -= 1;
        countLayout(context, text, size)->get_pixel_size(width, height);
    }
    if (textWidth)
        *textWidth = width;
    return size;
}

void DockTileView::drawApplicationIcon(const Cairo::RefPtr<Cairo::Context> &context, double width,
                                       double height)
{
    context->save();
    if (auto icon = applicationIcon()) {
        context->scale(width / icon->get_width(), height / icon->get_height());
        Gdk::Cairo::set_source_pixbuf(context, icon, 0, 0);
        context->paint();
    } else {
        // Our own plain tile while no icon is installed: a rounded square with a ring.
        const double r = width * 0.18, m = width * 0.06;
        context->begin_new_sub_path();
        // The four corner arcs run clockwise from the top right; cairo joins each to the next with
        // a straight line, which makes the sides.
        context->arc(width - m - r, m + r, r, -pi / 2, 0);
        context->arc(width - m - r, height - m - r, r, 0, pi / 2);
        context->arc(m + r, height - m - r, r, pi / 2, pi);
        context->arc(m + r, m + r, r, pi, 3 * pi / 2);
        context->close_path();
        auto gradient = Cairo::LinearGradient::create(0, 0, 0, height);
        gradient->add_color_stop_rgb(0, 0.20, 0.28, 0.45);
        gradient->add_color_stop_rgb(1, 0.08, 0.10, 0.20);
        context->set_source(gradient);
        context->fill();
        context->set_source_rgb(0.95, 0.75, 0.25);
        context->set_line_width(width * 0.07);
        context->arc(width / 2, height / 2, width * 0.24, 0, 2 * pi);
        context->stroke();
    }
    context->restore();
}

void DockTileView::draw(const Cairo::RefPtr<Cairo::Context> &context, double width, double height) const
{
    drawApplicationIcon(context, width, height);
    if (downloads == 0)
        return;

    const Rect badge = badgeRect(width, height);
    // On a 128 by 128 tile the radius is 25.5 and the centre is at 97.5, 97.5, near the lower
    // right corner.
    const double radius = badge.height / 2;
    const double cx = badge.x + badge.width / 2;
    // Cairo's y grows downward; the badge is placed bottom-up.
    const double cy = height - (badge.y + badge.height / 2);

    // A clip can only be narrowed, so save and restore are needed to lift it before the next
    // layer.
    context->save();
    ovalPath(context, cx, cy, radius);
    context->clip();
    radialFill(context, cx, cy, radius, 0.85, 0.85, 0.85, 0.85);
    context->restore();

    if (!indeterminate && progress > 0) {
        context->save();
        // A full or overfull value takes the whole disc, so the slice below never sweeps more than
        // one turn.
        if (progress >= 1) {
            ovalPath(context, cx, cy, radius);
        } else {
            // Clockwise from twelve o'clock on screen.
            context->begin_new_path();
            // Starting at the centre makes the closed shape a pie slice; the arc alone would be
            // closed by a chord.
            context->move_to(cx, cy);
            // A progress of 0.25 sweeps from -pi / 2 to 0, which is twelve to three o'clock.
            context->arc(cx, cy, radius, -pi / 2, -pi / 2 + 2 * pi * double(progress));
            context->close_path();
        }
        context->clip();
        radialFill(context, cx, cy, radius, 0, 0.824, 0.898, 0.40);
        context->restore();
    }

    // The ring, over a soft shadow two points below it.
    context->save();
    // Three strokes of width 6, 4 and 2 overlap, so the shadow is darkest in the middle, about
    // 0.32 opaque, and fades toward its edges.
    for (int spread = 2; spread >= 0; --spread) {
        ovalPath(context, cx, cy + 2, radius);
        context->set_source_rgba(0, 0, 0, 0.12);
        context->set_line_width(2 + 2 * spread);
        context->stroke();
    }
    ovalPath(context, cx, cy, radius);
    context->set_source_rgb(1, 1, 1);
    context->set_line_width(2);
    context->stroke();
    context->restore();

    const std::string text = std::to_string(downloads);
    auto layout = countLayout(context, text, countFontSize(text, radius));
    int textWidth = 0, textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    const double left = cx - textWidth / 2.0;
    // Dividing by 2.2 instead of 2 sets the text slightly above the exact middle: at a text height
    // of 22 its top is 12 above the centre, not 11.
    const double bottomUpOrigin = (height - cy) - textHeight / 2.2;
    const double top = height - (bottomUpOrigin + textHeight);
    context->save();
    // A white glow around black digits.
    context->set_source_rgba(1, 1, 1, 0.45);
    for (const auto &[dx, dy] : {std::pair{-1.0, 0.0}, {1.0, 0.0}, {0.0, -1.0}, {0.0, 1.0}}) {
        context->move_to(left + dx, top + dy);
        layout->show_in_cairo_context(context);
    }
    // The black digits come last so that they lie over the four shifted glow copies.
    context->set_source_rgb(0, 0, 0);
    context->move_to(left, top);
    layout->show_in_cairo_context(context);
    context->restore();
}

Cairo::RefPtr<Cairo::ImageSurface> DockTileView::render(int width, int height) const
{
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, width, height);
    draw(Cairo::Context::create(surface), width, height);
    // Finishes pending drawing so that the pixels can be read directly from the returned surface.
    surface->flush();
    return surface;
}
