#pragma once
// Installs a downloaded game from its disk image: attach, move the image's top-level items
// into the game's folder in the install folder, find and prepare the game's application,
// record it in the game, detach, and hand back a result code (0 or 200-207).

#include "Client/Install/VDOperation.hpp"
#include "Client/Install/VDVolumeItemMover.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class DiskImage;
}

class VDInstallFromDMGOperation final : public VDOperation {
  public:
    static constexpr const char *domain = "VDInstallFromDMGOperation";

    VDInstallFromDMGOperation(std::shared_ptr<VDInstallGame> game,
                              std::weak_ptr<VDOperationDelegate> delegate, Platform::DiskImage &diskImage,
                              VDVolumeItemMover::RenameFunction rename = {});
    void main() override;

    std::uint64_t installBytesRequired() const;
    std::uint64_t installBytesCopied() const;

    // A folder name from outside is used only when it is one plain component.
    static bool isSafeFolderName(const std::string &name);

    struct Progress;

  private:
    int install(std::optional<Platform::Error> &error, bool &attached, std::string &mountPoint);
    int installInto(const std::filesystem::path &target, std::optional<Platform::Error> &error,
                    bool &attached, std::string &mountPoint);
    // Places the items and finds the game's application and executable in them.
    int placeItems(const std::string &mountPoint, const std::vector<std::filesystem::path> &items,
                   const std::filesystem::path &target, const VDVolumeItemMover::WillPlace &willCopy,
                   std::optional<Platform::Error> &error, std::string &application,
                   std::filesystem::path &executable);

    Platform::DiskImage &diskImage_;
    VDVolumeItemMover::RenameFunction rename_;
    std::shared_ptr<Progress> progress_;
};
