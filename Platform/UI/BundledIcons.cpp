#include "Platform/UI/BundledIcons.hpp"

#include <cstdlib>
#include <glib.h>
#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace Platform {

namespace {

constexpr const char *kDataFolders = "XDG_DATA_DIRS";
// What GLib and the toolkit read for an unset or empty list (the XDG default).
constexpr const char *kDefaultDataFolders = "/usr/local/share/:/usr/share/";

} // namespace

void addBundledIconFolder(const std::filesystem::path &dataFolder)
{
    const char *set = std::getenv(kDataFolders);
    const std::optional<std::string> before = set ? std::optional<std::string>(set) : std::nullopt;
    const std::string folders = before && !before->empty() ? *before : kDefaultDataFolders;
    // After the system's folders, as a folder added to the theme would be.
    setenv(kDataFolders, (folders + ':' + dataFolder.string()).c_str(), 1);
    // GLib reads the list once, at its first use, and keeps it: the theme finds it there.
    g_get_system_data_dirs();
    if (before)
        setenv(kDataFolders, before->c_str(), 1);
    else
        unsetenv(kDataFolders);
}

void findBundledIcons(GdkDisplay *display, const std::filesystem::path &dataFolder)
{
    if (!display)
        return;
    for (const char *const *folder = g_get_system_data_dirs(); *folder; ++folder)
        if (std::filesystem::path(*folder) == dataFolder)
            return;
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), (dataFolder / "icons").c_str());
}

} // namespace Platform
