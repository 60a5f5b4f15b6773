#include "Client/Install/VDMoveToTrashOperation.hpp"

#include "Client/Install/VDInstallFolders.hpp"
#include "Platform/System/Trash.hpp"

#include <filesystem>

namespace fs = std::filesystem;

void VDMoveToTrashOperation::main()
{
    const auto game = this->game();
    const auto appPath = game->appURL();
    std::optional<Platform::Error> error;
    std::error_code code;
    // A bundle is a folder; a program of the user's own (AppImage, executable, desktop
    // entry) is one file, or a link to it, which goes as it is.
    const auto kind = appPath.empty() ? fs::file_type::none : fs::symlink_status(appPath, code).type();
    if (kind == fs::file_type::directory || kind == fs::file_type::regular ||
        kind == fs::file_type::symlink) {
        Platform::Error trashError;
        if (!Platform::Trash::trashItem(appPath, nullptr, &trashError))
            error = trashError;
    } else {
        error = Platform::Error{domain, 400, {}, {}};
    }
    if (!error) {
        game->setAppURL({});
        game->setFolderPath({});
        game->setDownloadPath({});
        game->setBundleID({});
        const auto icon = fs::path(game->localGameIcon()).filename();
        if (const auto cache = VDInstallFolders::current().imageCacheDirectory(); cache && !icon.empty())
            fs::remove(fs::path(*cache) / icon, code);
    }
    VDOperationResult result{game, {}};
    if (error)
        result.results.emplace_back(*error);
    deliverToSelector("moveToTrashComplete:", std::move(result));
}
