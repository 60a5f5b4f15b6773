#pragma once
// Reads the archive files of the Products folder: each item is read, decrypted and decoded on
// a pool of worker threads (the files are independent), and the results come back in the
// order of the items, so that the caller settles duplicates on one thread as before.

#include "Client/Games/VDGame.hpp"
#include "Platform/Storage/FolderPack.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

struct VDArchiveFolderItem {
    std::filesystem::file_type type = std::filesystem::file_type::none; // not following links
    std::optional<Platform::Date> modificationDate;
    Platform::Result<std::shared_ptr<VDGame>> game;
};

// A load's pack of the folder's files, and how many of its files it served: a pack that served
// every file of the folder and holds no other is current.
struct VDArchivePackUse {
    explicit VDArchivePackUse(std::shared_ptr<const Platform::FolderPack> pack) : pack(std::move(pack)) {}
    std::shared_ptr<const Platform::FolderPack> pack;
    std::atomic<std::size_t> served{0};

    bool isCurrentFor(std::size_t folderSize) const { return pack->size() == folderSize && served == folderSize; }
};

// A file's modification date as its identity gives it.
Platform::Date VDModificationDateOf(const Platform::FileIdentity &identity);
// A pack's bytes as the archive readers take them.
std::span<const std::uint8_t> VDBytesOf(std::string_view bytes);

// Reads one item: decrypted and decoded from the pack while its file is as packed, else from
// the file.
VDArchiveFolderItem VDReadArchiveFolderItem(const std::string &path, const std::string &passphrase,
                                            VDArchivePackUse *pack = nullptr);

// One result per path, at the path's index; once `stop` is requested the paths not read yet stay
// without one.
std::vector<std::optional<VDArchiveFolderItem>>
VDReadArchiveFolderItems(const std::vector<std::string> &paths, std::stop_token stop = {},
                         VDArchivePackUse *pack = nullptr);

// Runs work(index) for every index below count, shared out over the calling thread and a pool
// of at most `threads` in all (0: one per usable processor).
void VDShareOutArchiveItems(std::size_t count, const std::function<void(std::size_t)> &work,
                            std::size_t threads = 0);
