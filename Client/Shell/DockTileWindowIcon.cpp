/*
 * Turns a tile view into an icon name that GTK can look up and hands that name to the toplevel
 * windows. show() picks the plain icon or has writeTile() draw a new PNG into the private theme
 * folder, and the windows change only when that write succeeds. The serial and the path of the
 * picture shown last carry over between calls, so a new picture gets a fresh name and then
 * replaces the old file.
 */
#include "Client/Shell/DockTileWindowIcon.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"

#include <gtkmm/icontheme.h>
#include <gtkmm/window.h>
#include <unistd.h>

namespace {

constexpr const char *defaultIconName = "orvelle";

std::filesystem::path tileFolder(const std::filesystem::path &root)
{
    // "hicolor" is the theme that icon lookup falls back to, so the tile is found whichever theme
    // the desktop uses. The size folder matches the 128 pixels writeTile() renders.
    return root / "hicolor" / "128x128" / "apps";
}

} // namespace

DockTileWindowIcon::DockTileWindowIcon(std::filesystem::path root) : root_(std::move(root)) {}

bool DockTileWindowIcon::writeTile(const DockTileView &view, const std::string &name)
{
    std::error_code ec;
    std::filesystem::create_directories(tileFolder(root_), ec);
    const std::string file = (tileFolder(root_) / (name + ".png")).string();
    try {
        view.render(128, 128)->write_to_png(file);
    } catch (const std::exception &error) {
        // cairomm throws on a failed write; this runs from GTK's callbacks, where nothing
        // above would catch it.
        VDLog(VDLogLevelWarning, "Cannot write the tile picture {}: {}", VDOutside(file), error.what());
        std::filesystem::remove(file, ec);
        return false;
    }
    // The old picture goes only after the new one is on disk, so a failed write leaves the shown
    // file in place.
    if (!shownFile_.empty())
        std::filesystem::remove(shownFile_, ec);
    shownFile_ = file;
    return true;
}

void DockTileWindowIcon::show(const DockTileView &view)
{
    auto display = Gdk::Display::get_default();
    if (!display)
        return;
    std::string name = defaultIconName;
    if (view.downloads != 0) {
        if (!searched_) {
            Gtk::IconTheme::get_for_display(display)->add_search_path(root_.string());
            searched_ = true;
        }
        // In process 4242 the second tile is "orvelle-tile-4242-2"; the process id keeps two
        // running instances from using the same name.
        name = "orvelle-tile-" + std::to_string(getpid()) + "-" + std::to_string(++serial_);
        if (!writeTile(view, name))
            return; // the picture shown last stays
    }
    shownName_ = name;
    for (Gtk::Window *window : Gtk::Window::list_toplevels())
        window->set_icon_name(name);
}
