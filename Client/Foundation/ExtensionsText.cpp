/*
 * Measures, shortens and marks up strings that carry one font and one set of attributes, and swaps
 * the single widget of a box. Measuring goes through sizeForWidth(), and the other two measuring
 * functions call it with one side unbounded. Truncation tests candidates with both. The coloured,
 * underlined and linked forms build on each other, each adding one attribute to the result of the
 * one before.
 */
#include "Client/Foundation/ExtensionsText.hpp"

#include "Platform/UI/AppFont.hpp"

#include <cfloat>
#include <glib.h>
#include <gtkmm/box.h>
#include <vector>

namespace Extensions {

namespace {

constexpr double defaultFontSize = 13;
constexpr const char *ellipsis = "\u2026";

// GLib allocates the escaped text, so it is copied into a std::string before g_free() releases it.
std::string escaped(const std::string &text)
{
    gchar *escapedText = g_markup_escape_text(text.c_str(), gssize(text.size()));
    std::string result(escapedText);
    g_free(escapedText);
    return result;
}

// Byte offsets where the text's characters start.
std::vector<std::size_t> characterStarts(const std::string &text)
{
    std::vector<std::size_t> starts;
    // Steps by whole UTF-8 characters and stops at the first null byte: "aéb" gives 0, 1, 3,
    // because "é" takes two bytes.
    for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p))
        starts.push_back(std::size_t(p - text.c_str()));
    return starts;
}

bool fits(const AttributedString &text, float width, float height)
{
    return widthForHeight(text, height) <= width && heightForWidth(text, width) <= height;
}

} // namespace

// When the application font is not found, an empty font description takes its place, so font can
// be used without a check.
AttributedString::AttributedString()
    : font(regularAppFontOfSize(defaultFontSize).value_or(Pango::FontDescription()))
{
}

AttributedString::AttributedString(std::string newText) : AttributedString()
{
    text = std::move(newText);
}

std::string AttributedString::markup() const
{
    // The text and each attribute value are escaped, since a quote or an ampersand in them would
    // otherwise end the attribute or break the markup.
    std::string open = "<span font_desc=\"" + escaped(font.to_string()) + "\"";
    if (color)
        open += " foreground=\"" + escaped(color->to_string()) + "\"";
    if (underline)
        open += " underline=\"single\"";
    open += ">";
    std::string body = escaped(text);
    if (!link.empty())
        body = "<a href=\"" + escaped(link) + "\">" + body + "</a>";
    return open + body + "</span>";
}

Platform::TextMetrics::Size sizeForWidth(const AttributedString &text, float width, float height)
{
    return Platform::TextMetrics::sizeForWidth(text.text, text.font, width, height);
}

float heightForWidth(const AttributedString &text, float width)
{
    // FLT_MAX leaves the height unbounded, so the result is what the text needs at this width.
    return float(sizeForWidth(text, width, FLT_MAX).height);
}

float widthForHeight(const AttributedString &text, float height)
{
    return float(sizeForWidth(text, FLT_MAX, height).width);
}

AttributedString attributedStringTruncatedToWidth(const AttributedString &text, float width, float height)
{
    std::vector<std::size_t> starts = characterStarts(text.text);
    // The early return also guarantees at least three entries in starts, so starts[kept] below is
    // a valid index.
    if (starts.size() <= 2 || fits(text, width, height))
        return text;
    AttributedString copy = text;
    // Characters before the ellipsis: one fewer each round until it fits.
    std::size_t kept = starts.size() - 1;
    for (;;) {
        // starts[kept] is the offset of the first character dropped, so the cut never splits a
        // UTF-8 sequence. "Hello" is tried as "Hell…", "Hel…" and so on. Each round starts from
        // the full text and lays the candidate out once or twice.
        copy.text = text.text.substr(0, starts[kept]) + ellipsis;
        // Stopping at zero returns the bare ellipsis even if it does not fit, and keeps the
        // unsigned counter from wrapping.
        if (kept == 0 || fits(copy, width, height))
            return copy;
        --kept;
    }
}

AttributedString stringWithColor(const std::string &text, const Gdk::RGBA &color)
{
    AttributedString result(text);
    result.color = color;
    return result;
}

AttributedString underlinedString(const std::string &text, const Gdk::RGBA &color)
{
    AttributedString result = stringWithColor(text, color);
    result.underline = true;
    return result;
}

AttributedString hyperlinkFromString(const std::string &text, const std::string &url, const Gdk::RGBA &color)
{
    AttributedString result = underlinedString(text, color);
    result.link = url;
    return result;
}

std::optional<Pango::FontDescription> appFontOfSize(double size, const std::string &weight)
{
    return Platform::AppFont::fontOfSize(size, weight);
}

std::optional<Pango::FontDescription> regularAppFontOfSize(double size)
{
    return appFontOfSize(size, {});
}

std::optional<Pango::FontDescription> mediumAppFontOfSize(double size)
{
    return appFontOfSize(size, Platform::AppFont::medium);
}

std::optional<Pango::FontDescription> boldAppFontOfSize(double size)
{
    return appFontOfSize(size, Platform::AppFont::bold);
}

void setContentView(Gtk::Box &container, Gtk::Widget *view)
{
    if (view && container.get_first_child() == view)
        return;
    // The first child is fetched anew each round because removing it makes its sibling the first.
    while (Gtk::Widget *child = container.get_first_child())
        container.remove(*child);
    if (!view)
        return;
    view->set_hexpand(true);
    view->set_vexpand(true);
    container.append(*view);
}

Gtk::Widget *contentView(Gtk::Box &container)
{
    return container.get_first_child();
}

} // namespace Extensions
