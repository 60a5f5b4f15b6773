#include "Client/Install/VDRemoveDMGOperation.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::optional<Platform::Error> removeNoENOENT(const fs::path &path)
{
    std::error_code error;
    fs::remove_all(path, error);
    if (!error || error == std::errc::no_such_file_or_directory)
        return std::nullopt;
    return Platform::Error{"NSPOSIXErrorDomain", error.value(), "\u201c" + path.string() + "\u201d could not be removed: " + error.message(), {}};
}

} // namespace

void VDRemoveDMGOperation::main()
{
    const auto game = this->game();
    const auto path = game->downloadPath();
    std::optional<Platform::Error> error;
    auto extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension == ".dmg") {
        error = removeNoENOENT(path);
        if (!error)
            error = removeNoENOENT(path + ".dl");
        if (!error)
            game->setDownloadPath({});
    }
    VDOperationResult result{game, {}};
    if (error)
        result.results.emplace_back(*error);
    deliverToSelector("removeDMGComplete:", std::move(result));
}
