/*
 * Reads, applies and toggles one stored flag that may be absent. A toggle stores the flag before
 * applying it, because applying reads the flag back.
 */
#include "Client/MainWindow/VDAppearanceSetting.hpp"

#include "Platform/Storage/UserDefaults.hpp"

#include <gtkmm/settings.h>

std::optional<bool> VDExplicitDarkAppearance()
{
    // An absent value must stay distinct from a stored false, which a plain bool cannot show.
    const auto value = Platform::UserDefaults::standardUserDefaults().objectForKey(VDDebugDarkModeKey);
    if (value.isNull())
        return std::nullopt;
    return Platform::UserDefaults::standardUserDefaults().boolForKey(VDDebugDarkModeKey);
}

void VDApplyAppearanceSetting()
{
    const auto dark = VDExplicitDarkAppearance();
    if (!dark)
        return;
    if (auto settings = Gtk::Settings::get_default())
        settings->property_gtk_application_prefer_dark_theme() = *dark;
}

bool VDToggleAppearanceSetting()
{
    // An absent flag counts as light here, even on a dark desktop.
    const bool dark = !VDExplicitDarkAppearance().value_or(false);
    Platform::UserDefaults::standardUserDefaults().setBool(dark, VDDebugDarkModeKey);
    VDApplyAppearanceSetting();
    return dark;
}
