#pragma once
// Reads the Products folder's records on a worker thread while the launch goes on, so that the
// library load finds them decoded. Only records whose reading has no side effect are kept; the
// load reads again whatever was not kept and every file that changed since it was read.

#include "Client/Library/VDArchiveFolderReader.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class VDArchiveFolderReadAhead {
public:
    // Starts reading the folder at once, each file from the pack at `pack` while it is as packed.
    explicit VDArchiveFolderReadAhead(std::string folder, std::optional<std::string> pack = std::nullopt);
    // Stops early and waits for the worker.
    ~VDArchiveFolderReadAhead();
    VDArchiveFolderReadAhead(const VDArchiveFolderReadAhead &) = delete;
    VDArchiveFolderReadAhead &operator=(const VDArchiveFolderReadAhead &) = delete;

    const std::string &folder() const { return folder_; }
    // Waits for the reading to end.
    void wait();
    // Stops the reading, then hands over the records of those paths whose files are as they
    // were read (at the path's index; nullopt: to be read now). Once.
    std::vector<std::optional<VDArchiveFolderItem>> take(const std::vector<std::string> &paths);
    // The pack read from, counting the records handed over that came from it; null without one.
    // After take().
    std::shared_ptr<VDArchivePackUse> packUse() const { return packUse_; }

private:
    void read();

    struct Entry {
        Platform::FileIdentity identity;
        VDArchiveFolderItem item;
        bool packed = false;
    };
    std::string folder_;
    std::optional<std::string> packPath_;
    std::shared_ptr<VDArchivePackUse> packUse_;
    std::atomic<bool> stop_{false};
    std::unordered_map<std::string, Entry> entries_;
    std::thread worker_;
};
