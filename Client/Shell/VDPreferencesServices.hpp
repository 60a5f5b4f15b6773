#pragma once
// What the preferences pane acts on besides the user defaults: the install folder, the
// clean-up of disk images, the helper, the support page and the folder chooser. The wired
// services use the configuration and library managers; tests give their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Window;
}

struct VDPreferencesServices {
    // A download, an install, a verification or another critical operation is under way.
    std::function<bool()> criticalActivityInProgress;
    std::function<std::optional<std::string>()> installFolder;
    // Both answer the folder's new path, or none (they report their own failures).
    std::function<std::optional<std::string>(const std::string &target)> moveInstallFolder;
    std::function<std::optional<std::string>()> resetInstallFolder;
    // Row 0: abandoned images only; row 1: also those of ready games. Answers bytes freed.
    std::function<std::uint64_t(int row)> cleanUpDiskImages;
    std::function<void()> startHelper;
    std::function<void()> stopHelper;
    std::function<void()> openSupportPage;
    // The window sheets attach to (the main window), or none.
    std::function<Gtk::Window *()> sheetParent;
    // Lets the user pick a folder starting in `start`; `chosen` tells whether the user
    // accepted (not on Cancel) and the folder accepted, if any.
    std::function<void(const std::string &start,
                       std::function<void(bool accepted, std::optional<std::string> folder)> chosen)>
        chooseFolder;
};

VDPreferencesServices VDWiredPreferencesServices();
