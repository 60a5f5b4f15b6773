#pragma once
// The desktop launcher of one store game: "orvelle-game-<product id>.desktop" in the user's
// applications folder, whose command starts the client with "orvelle://run/<product id>",
// with the game's icon beside it, and, where the desktop shell keeps a favourites list, a
// tile there. Only all-digit product ids make a launcher; the title is only ever a Desktop
// Entry value, never part of a command. Main thread.

#include "Platform/Core/Result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class ShellFavorites;
}

class VDGameLauncherWriter {
public:
    struct Configuration {
        std::filesystem::path applicationsFolder; // $XDG_DATA_HOME/applications
        std::vector<std::string> clientCommand;   // the client program and its fixed arguments
        Platform::ShellFavorites *favorites = nullptr; // nullptr: no favourites list
    };

    explicit VDGameLauncherWriter(Configuration configuration);
    // The user's applications folder, this program, and GNOME Shell's favourites.
    static VDGameLauncherWriter &shared();

    static bool isValidProductID(const std::string &productID);
    static std::string desktopID(const std::string &productID);
    std::filesystem::path launcherPath(const std::string &productID) const;

    // Writes the launcher (replacing an old one) and its icon, adds the tile.
    Platform::Result<void> create(const std::string &productID, const std::string &title,
                                  const std::optional<std::string> &iconPath);
    bool exists(const std::string &productID) const;
    // The tile is there, or the desktop keeps no favourites list (the launcher is the tile).
    bool isListed(const std::string &productID) const;
    // Deletes the launcher and its icon and drops the tile; false when there was no launcher.
    bool remove(const std::string &productID);

private:
    std::optional<std::filesystem::path> iconPathFor(const std::string &productID) const;
    Configuration configuration_;
};
