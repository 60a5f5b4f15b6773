/*
 * Reads the desktop's interface font once and hands its family to two users: font descriptions
 * built by size and weight, and a style sheet for a whole display. Both go through family(), so
 * text drawn from a description matches the widgets. The first call settles the family for the
 * process, the "Sans" fallback included, so it belongs after the display is open.
 */
#include "Platform/UI/AppFont.hpp"

#include <gtkmm.h>
#include <map>
#include <mutex>
#include <set>

namespace Platform::AppFont {

namespace {

std::string readInterfaceFamily()
{
    auto display = Gdk::Display::get_default();
    if (!display)
        return "Sans";
    auto settings = Gtk::Settings::get_for_display(display);
    const Glib::ustring name = settings ? settings->property_gtk_font_name().get_value() : Glib::ustring();
    // The setting holds family and size together: "Cantarell 11" parses to the family "Cantarell",
    // and the size is dropped.
    const Pango::FontDescription description(name);
    const Glib::ustring described = description.get_family();
    return described.empty() ? std::string("Sans") : std::string(described);
}

// Makes a CSS string literal: quotes and backslashes get a backslash before them, so a family name
// cannot end the string early and break the rule in install().
std::string cssString(const std::string &text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string family()
{
    static std::once_flag once;
    static std::string chosen;
    std::call_once(once, [] { chosen = readInterfaceFamily(); });
    return chosen;
}

std::optional<Pango::FontDescription> fontOfSize(double size, const std::string &weight)
{
    static const std::map<std::string, Pango::Weight> weights = {
        {"", Pango::Weight::NORMAL},
        {"Regular", Pango::Weight::NORMAL},
        {"Ultra Light", Pango::Weight::ULTRALIGHT},
        {"Thin", Pango::Weight::THIN},
        {"Light", Pango::Weight::LIGHT},
        {"Medium", Pango::Weight::MEDIUM},
        {"Semibold", Pango::Weight::SEMIBOLD},
        {"Bold", Pango::Weight::BOLD},
        {"Heavy", Pango::Weight::HEAVY},
        {"Black", Pango::Weight::ULTRAHEAVY},
    };
    const auto found = weights.find(weight);
    // Written as !(size > 0) so that NaN is refused too; size <= 0 would let it through.
    if (found == weights.end() || !(size > 0))
        return std::nullopt;
    Pango::FontDescription font;
    font.set_family(family());
    font.set_weight(found->second);
    // Pango counts in 1024ths of a point: 10.5 becomes 10752.
    font.set_size(int(size * PANGO_SCALE));
    return font;
}

void install(const Glib::RefPtr<Gdk::Display> &display)
{
    if (!display)
        return;
    static std::set<GdkDisplay *> installed;
    if (!installed.insert(display->gobj()).second)
        return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("* { font-family: " + cssString(family()) + "; }");
    // At application priority the rule overrides the theme's font family, while the user's own
    // style sheet still overrides it.
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace Platform::AppFont
