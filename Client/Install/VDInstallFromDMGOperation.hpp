#pragma once
// Installs a downloaded game from its disk image: attach, copy the image's top-level items
// into the game's folder in the install folder, find and prepare the game's application,
// record it in the game, detach, and hand back a result code (0 or 200-207).

#include "Client/Install/VDOperation.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Platform {
class DiskImage;
}

class VDInstallFromDMGOperation final : public VDOperation {
  public:
    static constexpr const char *domain = "VDInstallFromDMGOperation";

    VDInstallFromDMGOperation(std::shared_ptr<VDInstallGame> game,
                              std::weak_ptr<VDOperationDelegate> delegate, Platform::DiskImage &diskImage);
    void main() override;

    std::uint64_t installBytesRequired() const;
    std::uint64_t installBytesCopied() const;

    // A folder name from outside is used only when it is one plain component.
    static bool isSafeFolderName(const std::string &name);

    // Copies one item of a volume, links copied as links and only when they stay inside the
    // volume; each item is announced to `willCopy` with its size first.
    static std::optional<Platform::Error> copyItem(const std::filesystem::path &source,
                                                   const std::filesystem::path &destination,
                                                   const std::filesystem::path &volumeRoot,
                                                   const std::function<void(std::uint64_t)> &willCopy);

    struct Progress;

  private:
    int install(std::optional<Platform::Error> &error, bool &attached, std::string &mountPoint);
    int installInto(const std::filesystem::path &target, std::optional<Platform::Error> &error,
                    bool &attached, std::string &mountPoint);

    Platform::DiskImage &diskImage_;
    std::shared_ptr<Progress> progress_;
};
