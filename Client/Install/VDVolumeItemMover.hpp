#pragma once
// Puts the top-level items of an extracted volume into a game's folder. Where the volume
// lies on the folder's mount the items are made ready in place and renamed; only where a
// rename is impossible (another mount) are they copied. Either way the
// result is the same tree: links only when they stay inside the volume, no devices, no
// shared data, no extended attributes, the owner free to replace and remove everything.

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class VDVolumeItemMover {
  public:
    // Answers 0 or the error number, as rename(2) sets it.
    using RenameFunction = std::function<int(const std::filesystem::path &, const std::filesystem::path &)>;
    using WillPlace = std::function<void(std::uint64_t)>;

    // The entries of a folder in name order.
    static std::vector<std::filesystem::path> sortedChildren(const std::filesystem::path &folder,
                                                             std::error_code &error);
    static int systemRename(const std::filesystem::path &from, const std::filesystem::path &to);
    // A system error about the item at path, with the path in "NSFilePath".
    static Platform::Error fileError(const std::string &message, int number,
                                     const std::filesystem::path &path);

    // Each file is announced to `willPlace` with its size before it is placed.
    VDVolumeItemMover(std::filesystem::path volumeRoot, WillPlace willPlace, RenameFunction rename = {});

    // Puts the items (top-level entries of the volume) into `folder` under their own names;
    // nothing may be there under those names (VDItemReplacement sets old items aside). On
    // the folder's file system every item is made ready in place first (links are judged
    // against the whole volume), then renamed; elsewhere each is copied. Placed links are
    // judged again against the folder, and those leaving it are removed.
    std::optional<Platform::Error> place(const std::vector<std::filesystem::path> &items,
                                         const std::filesystem::path &folder) const;

  private:
    class Preparation;

    bool canRenameInto(const std::filesystem::path &folder) const;
    // The volume's top folder is read-only: opened for its owner, items can leave it.
    std::optional<Platform::Error> openVolume() const;
    // Makes an item what its copy would be, in place; a mount met inside it is left as it is
    // and fails the item.
    std::optional<Platform::Error> prepare(const std::filesystem::path &item) const;
    // Renames a prepared item, copying it where it cannot be renamed.
    std::optional<Platform::Error> move(const std::filesystem::path &item,
                                        const std::filesystem::path &destination) const;
    // Copies one item, links copied as links and only when they stay inside the volume.
    std::optional<Platform::Error> copy(const std::filesystem::path &source,
                                        const std::filesystem::path &destination, bool announce = true) const;
    bool keepsLink(const std::filesystem::path &link) const;
    // Gives the file `name` of the open folder, shown as `shown`, data of its own.
    static std::optional<Platform::Error> unshare(int folder, const std::string &name,
                                                  const std::filesystem::path &shown);

    std::filesystem::path volumeRoot_;
    WillPlace willPlace_;
    RenameFunction rename_;
};
