#pragma once
// A lasting reference to a file or folder: its path and its identity on disk (device and
// inode). Resolving tells whether the path still holds the same item, and can follow an
// item that was moved within a given folder.

#include "Platform/Core/Error.hpp"
#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

class Bookmark {
  public:
    static constexpr const char *domain = "Bookmark";
    enum Code : int { NotFound = 1, InvalidData = 2 };

    struct Resolution {
        std::string path;
        // The item is not the one recorded at the recorded path: the path now holds another
        // item, or the item was found elsewhere. The caller should make a new bookmark.
        bool stale = false;
    };

    // A bookmark of the existing item at path (links followed); nullopt with an error otherwise.
    static std::optional<Bookmark> create(const std::string &path, Error *error = nullptr);

    // Resolves to the recorded path when it holds the same item. Otherwise the item is looked
    // for (same device and inode, links not followed) below searchFolder when one is given;
    // failing that, an item still at the recorded path is answered as stale. Nothing at all:
    // nullopt with a NotFound error.
    std::optional<Resolution> resolve(const std::optional<std::string> &searchFolder = std::nullopt,
                                      Error *error = nullptr) const;

    const std::string &path() const { return path_; }
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }
    bool isDirectory() const { return isDirectory_; }

    // {"path", "device", "inode", "isDirectory"}
    Value toValue() const;
    static std::optional<Bookmark> fromValue(const Value &value, Error *error = nullptr);
    // Compact bytes for storing in user defaults.
    Data toData() const;
    static std::optional<Bookmark> fromData(const Data &data, Error *error = nullptr);

    bool operator==(const Bookmark &) const = default;

  private:
    Bookmark(std::string path, std::uint64_t device, std::uint64_t inode, bool isDirectory)
        : path_(std::move(path)), device_(device), inode_(inode), isDirectory_(isDirectory)
    {
    }

    std::string path_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    bool isDirectory_ = false;
};

} // namespace Platform
