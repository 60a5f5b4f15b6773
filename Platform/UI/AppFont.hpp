#pragma once
// The application font: the desktop's interface font family (GtkSettings gtk-font-name) in
// a given weight and size, and one style sheet that gives every widget that family.

#include <gdkmm/display.h>
#include <optional>
#include <pangomm/fontdescription.h>
#include <string>

namespace Platform::AppFont {

// Weight names as callers pass them.
inline constexpr const char *medium = "Medium";
inline constexpr const char *bold = "Bold";

// The interface font's family, fixed by the first call; "Sans" without a display.
std::string family();

// The family at size points in the named weight ("Ultra Light", "Thin", "Light",
// "Regular", "Medium", "Semibold", "Bold", "Heavy", "Black"; empty: regular). nullopt for
// a weight name not in that list or a size that is not positive.
std::optional<Pango::FontDescription> fontOfSize(double size, const std::string &weight = {});

// Gives every widget on the display the application family; sizes and weights stay as the
// theme and the widgets set them. Installing again on the same display changes nothing.
void install(const Glib::RefPtr<Gdk::Display> &display);

} // namespace Platform::AppFont
