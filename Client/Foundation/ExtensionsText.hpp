#pragma once
// Styled text for labels and the measuring and shortening of it, the application font,
// and the one-child container convenience of the main window.

#include "Platform/UI/TextMetrics.hpp"

#include <gdkmm/rgba.h>
#include <optional>
#include <pangomm/fontdescription.h>
#include <string>

namespace Gtk {
class Box;
class Widget;
} // namespace Gtk

namespace Extensions {

// Text with one set of attributes over its whole length.
struct AttributedString {
    std::string text;
    Pango::FontDescription font; // the regular application font of 13 points by default
    std::optional<Gdk::RGBA> color;
    bool underline = false;
    std::string link; // an address: the text is a link to it

    AttributedString();
    explicit AttributedString(std::string text);

    // Pango markup of the text with its attributes, for labels.
    std::string markup() const;
};

// Size used by the text laid out in a box of that width and height; zero for no text.
Platform::TextMetrics::Size sizeForWidth(const AttributedString &text, float width, float height);
float heightForWidth(const AttributedString &text, float width);
float widthForHeight(const AttributedString &text, float height);

// The text, or a copy shortened at its end with "…" so that it fits the box; at worst "…"
// alone. Texts of two characters or fewer are never shortened.
AttributedString attributedStringTruncatedToWidth(const AttributedString &text, float width, float height);

AttributedString stringWithColor(const std::string &text, const Gdk::RGBA &color);
AttributedString underlinedString(const std::string &text, const Gdk::RGBA &color);
AttributedString hyperlinkFromString(const std::string &text, const std::string &url, const Gdk::RGBA &color);

// The application font in a weight ("Medium", "Bold"; empty: regular); nullopt when there
// is no such font.
std::optional<Pango::FontDescription> appFontOfSize(double size, const std::string &weight);
std::optional<Pango::FontDescription> regularAppFontOfSize(double size);
std::optional<Pango::FontDescription> mediumAppFontOfSize(double size);
std::optional<Pango::FontDescription> boldAppFontOfSize(double size);

// Makes view the container's only child, filling it; nullptr removes every child. Nothing
// changes when view is the first child already.
void setContentView(Gtk::Box &container, Gtk::Widget *view);
// The container's first child, or nullptr.
Gtk::Widget *contentView(Gtk::Box &container);

} // namespace Extensions
