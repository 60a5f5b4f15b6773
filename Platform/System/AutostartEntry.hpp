#pragma once
// Programs started at login: the freedesktop autostart entries of this user,
// $XDG_CONFIG_HOME/autostart/<name>.desktop.

#include "Platform/Core/Result.hpp"
#include "Platform/System/DesktopEntry.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class AutostartEntry {
  public:
    struct Contents {
        std::vector<std::string> exec; // the Exec value as an argument vector
        bool hidden = false;           // Hidden=true
        bool enabled = true;           // X-GNOME-Autostart-enabled
    };

    static std::filesystem::path folder();
    static std::filesystem::path pathFor(const std::string &name);

    // nullopt when there is no entry or it cannot be read as a desktop entry.
    static std::optional<Contents> read(const std::string &name);
    // Written atomically; the folder is made when missing.
    static Result<void> write(const std::string &name, const DesktopEntry &entry);
    // True when no entry of that name is left.
    static bool remove(const std::string &name);
};

} // namespace Platform
