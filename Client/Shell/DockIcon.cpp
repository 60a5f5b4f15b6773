#include "Client/Shell/DockIcon.hpp"

#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/UI/DockBadge.hpp"

#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/window.h>
#include <unistd.h>

namespace {

constexpr const char *defaultIconName = "orvelle";

// GTK 4 takes window icons by name only: the tile goes into a private icon theme folder
// under the runtime folder, under a new name each time so no cached picture is reused.
void showAsWindowIcon(const DockTileView &view)
{
    auto display = Gdk::Display::get_default();
    if (!display)
        return;
    static const std::filesystem::path root =
        std::filesystem::path(g_get_user_runtime_dir()) / "orvelle-icons";
    static const std::filesystem::path folder = root / "hicolor" / "128x128" / "apps";
    static unsigned serial = 0;
    static std::string shownFile;
    std::string name = defaultIconName;
    if (view.downloads != 0) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        static const bool searched = [&] {
            Gtk::IconTheme::get_for_display(display)->add_search_path(root.string());
            return true;
        }();
        (void)searched;
        name = "orvelle-tile-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        const std::string file = (folder / (name + ".png")).string();
        view.render(128, 128)->write_to_png(file);
        if (!shownFile.empty())
            std::filesystem::remove(shownFile, ec);
        shownFile = file;
    }
    for (Gtk::Window *window : Gtk::Window::list_toplevels())
        window->set_icon_name(name);
}

} // namespace

DockIcon &DockIcon::sharedDockIcon()
{
    static DockIcon icon(Platform::Clock::system(), [](const DockTileView &view) {
        static const Platform::DockBadge badge(ORVELLE_CLIENT_BUNDLE_ID ".desktop");
        const bool counting = view.downloads != 0;
        // The launcher has one count: downloads first, else the label's number.
        std::int64_t count = view.downloads;
        bool countShown = counting;
        if (!counting && view.badgeLabel) {
            count = std::strtoll(view.badgeLabel->c_str(), nullptr, 10);
            countShown = count > 0;
        }
        badge.publish(count, countShown, std::min(1.0, double(view.progress)),
                      counting && !view.indeterminate);
        showAsWindowIcon(view);
    });
    return icon;
}

DockIcon::DockIcon(Platform::Clock &clock, std::function<void(const DockTileView &)> redraw)
    : clock_(clock), redraw_(std::move(redraw))
{
}

void DockIcon::setDownloads(std::int32_t downloads)
{
    if (downloads == view_.downloads)
        return;
    view_.downloads = downloads;
    forceUpdate_ = true;
}

void DockIcon::setIndeterminate(bool indeterminate)
{
    if (indeterminate == view_.indeterminate)
        return;
    view_.indeterminate = indeterminate;
    forceUpdate_ = true;
}

void DockIcon::setBadgeLabel(const std::optional<std::string> &label)
{
    if (label == view_.badgeLabel)
        return;
    view_.badgeLabel = label;
    forceUpdate_ = true;
}

void DockIcon::setProgress(float progress)
{
    view_.progress = progress;
}

void DockIcon::updateIcon()
{
    const double now = clock_.monotonicSeconds();
    if (!forceUpdate_ && now - lastUpdate_ < minimumRedrawInterval)
        return;
    lastUpdate_ = now;
    forceUpdate_ = false;
    if (redraw_)
        redraw_(view_);
}
