/*
 * Keeps a game's desktop launcher, its icon and its favourites tile in step. File names and the
 * tile's id are derived from the product id alone, so nothing is remembered between calls: an icon
 * is found again by trying the known extensions. Creating writes the icon first, then the launcher
 * that refers to it, then the tile; removing takes the launcher away first and the tile last.
 */
#include "Client/Library/VDGameLauncherWriter.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDLog.hpp"

#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/DesktopEntry.hpp"
#include "Platform/System/ShellFavorites.hpp"

#include <array>

namespace fs = std::filesystem;

namespace {

// Icon formats desktops show from a file path.
constexpr std::array<const char *, 3> iconExtensions = {".png", ".svg", ".xpm"};

// Changes ASCII letters only, whatever the locale, which is enough for matching the extensions
// above.
std::string lowercase(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

VDGameLauncherWriter::VDGameLauncherWriter(Configuration configuration) : configuration_(std::move(configuration)) {}

VDGameLauncherWriter &VDGameLauncherWriter::shared()
{
    // Declared before the writer, which keeps a pointer to it: statics are destroyed in reverse
    // order, so the favourites outlive the writer.
    static Platform::ShellFavorites favorites;
    static VDGameLauncherWriter writer([] {
        Configuration configuration;
        configuration.applicationsFolder = Platform::StandardFolders::dataHome() / "applications";
        std::error_code error;
        const fs::path self = fs::read_symlink("/proc/self/exe", error);
        // Where the link cannot be read, the command falls back to the bare program name.
        configuration.clientCommand = {error ? std::string("orvelle") : self.string()};
        configuration.favorites = &favorites;
        return configuration;
    }());
    return writer;
}

bool VDGameLauncherWriter::isValidProductID(const std::string &productID)
{
    // The id becomes part of file names and of the launch address; digits alone can bring in no
    // slash, dot or space. 32 digits pass, 33 do not.
    return productID.size() <= 32 && CStrings::isAllDigits(productID);
}

std::string VDGameLauncherWriter::desktopID(const std::string &productID)
{
    return "orvelle-game-" + productID + ".desktop";
}

fs::path VDGameLauncherWriter::launcherPath(const std::string &productID) const
{
    return configuration_.applicationsFolder / desktopID(productID);
}

std::optional<fs::path> VDGameLauncherWriter::iconPathFor(const std::string &productID) const
{
    for (const char *extension : iconExtensions) {
        const fs::path icon = configuration_.applicationsFolder / ("orvelle-game-" + productID + extension);
        std::error_code error;
        // The link itself is looked at, not its target, so a dangling icon link is found too and
        // can be removed.
        if (fs::exists(fs::symlink_status(icon, error)))
            return icon;
    }
    return std::nullopt;
}

Platform::Result<void> VDGameLauncherWriter::create(const std::string &productID, const std::string &title,
                                                    const std::optional<std::string> &iconPath)
{
    if (!isValidProductID(productID))
        return Platform::Error{"VDGameLauncherWriter", 1, "The product id is not a number: " + productID, {}};
    std::error_code error;
    fs::create_directories(configuration_.applicationsFolder, error);
    // The old icon may have another extension. If a .png stayed beside a new .svg, iconPathFor
    // would find the .png first, and a later remove() would leave the .svg behind.
    if (auto old = iconPathFor(productID))
        fs::remove(*old, error);

    Platform::DesktopEntry entry;
    entry.name = title;
    entry.exec = configuration_.clientCommand;
    entry.exec.push_back("orvelle://run/" + productID);
    entry.categories = {"Game"};
    if (iconPath) {
        // "Cover.PNG" is matched as ".png" and copied under the lower-case extension, which
        // iconPathFor looks for. Another format, such as ".ico", matches nothing and leaves the
        // launcher without an icon.
        const std::string extension = lowercase(fs::path(*iconPath).extension().string());
        for (const char *accepted : iconExtensions) {
            if (extension != accepted)
                continue;
            const fs::path icon = configuration_.applicationsFolder / ("orvelle-game-" + productID + extension);
            // A failed copy is logged and the launcher is still written, without an icon; only a
            // failure to write the launcher itself fails the call.
            if (fs::copy_file(*iconPath, icon, fs::copy_options::overwrite_existing, error))
                entry.icon = icon.string();
            else
                VDLog(VDLogLevelWarning, "Launcher icon not copied: {}", error.message());
        }
    }
    if (auto written = entry.writeToFile(launcherPath(productID)); !written)
        return written.error();
    // The tile refers to the launcher by its desktop id, so it is added once that file is in
    // place.
    if (configuration_.favorites)
        configuration_.favorites->add(desktopID(productID));
    return {};
}

bool VDGameLauncherWriter::exists(const std::string &productID) const
{
    std::error_code error;
    // The id is checked before a path is built from it; a lookup that fails counts as no launcher.
    return isValidProductID(productID) && fs::is_regular_file(launcherPath(productID), error);
}

bool VDGameLauncherWriter::isListed(const std::string &productID) const
{
    if (!configuration_.favorites || !configuration_.favorites->isAvailable())
        return true;
    return configuration_.favorites->contains(desktopID(productID));
}

bool VDGameLauncherWriter::remove(const std::string &productID)
{
    if (!isValidProductID(productID))
        return false;
    std::error_code error;
    // False both when there was no launcher and when deleting it failed. The icon is cleared in
    // either case, but the tile is dropped only after a real deletion.
    const bool removed = fs::remove(launcherPath(productID), error);
    if (auto icon = iconPathFor(productID))
        fs::remove(*icon, error);
    if (!removed)
        return false;
    if (configuration_.favorites)
        configuration_.favorites->remove(desktopID(productID));
    return true;
}
