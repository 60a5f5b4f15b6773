#pragma once
// A drag of files from another program, as a file manager makes it: an X client of its own
// (its own connection to the X server) offers the paths as text/uri-list over the XDND
// protocol, moves over the target and drops there, then hands the list over when asked.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace Gtk {
class Widget;
}

namespace OrvelleTest {

// Drags the files over the widget's point (x, y) and drops them once `over` holds (without
// one, once the window accepts the drag). Once the window has read the files and finished
// the drop, answers whether it said the drop succeeded; none when it never took them (a
// refused drag is left with XdndLeave).
std::optional<bool> dropFilesFromOutside(const std::vector<std::filesystem::path> &paths, Gtk::Widget &target, double x, double y,
                          const std::function<bool()> &over = {});

} // namespace OrvelleTest
