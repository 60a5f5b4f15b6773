#pragma once
// Reads the archive files of the Products folder: each item is read, decrypted and decoded on
// a pool of worker threads (the files are independent), and the results come back in the
// order of the items, so that the caller settles duplicates on one thread as before.

#include "Client/Games/VDGame.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

struct VDArchiveFolderItem {
    std::filesystem::file_type type = std::filesystem::file_type::none; // not following links
    std::optional<Platform::Date> modificationDate;
    Platform::Result<std::shared_ptr<VDGame>> game;
};

// One result per path, at the path's index; once `stop` is requested the paths not read yet stay
// without one.
std::vector<std::optional<VDArchiveFolderItem>>
VDReadArchiveFolderItems(const std::vector<std::string> &paths, std::stop_token stop = {});

// Runs work(index) for every index below count, shared out over the calling thread and a pool
// of at most `threads` in all (0: one per usable processor).
void VDShareOutArchiveItems(std::size_t count, const std::function<void(std::size_t)> &work,
                            std::size_t threads = 0);
