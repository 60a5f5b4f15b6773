#pragma once
// Reads the Products folder's records on a worker thread while the launch goes on, so that the
// library load finds them decoded. Only records whose reading has no side effect are kept; the
// load reads again whatever was not kept and every file that changed since it was read.

#include "Client/Library/VDArchiveFolderReader.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class VDArchiveFolderReadAhead {
public:
    // Starts reading the folder at once.
    explicit VDArchiveFolderReadAhead(std::string folder);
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

    // What tells a file apart from a replaced or rewritten one.
    struct Identity {
        unsigned long device = 0, inode = 0;
        long long size = 0, seconds = 0, nanoseconds = 0;
        unsigned mode = 0;
        bool operator==(const Identity &) const = default;
    };

private:
    void read();

    struct Entry {
        Identity identity;
        VDArchiveFolderItem item;
    };
    std::string folder_;
    std::atomic<bool> stop_{false};
    std::unordered_map<std::string, Entry> entries_;
    std::thread worker_;
};
