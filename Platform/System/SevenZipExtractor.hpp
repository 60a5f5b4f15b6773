#pragma once
// Extracts what libarchive cannot read (UDIF containers, HFS+, APFS, pure UDF) with the
// 7-Zip program, run as a task. A UDIF container is opened in two steps: its file-system
// partition is taken out first, then that partition is extracted.

#include "Platform/Core/Error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class SevenZipExtractor {
public:
    explicit SevenZipExtractor(std::string program = "7zz");

    // Extracts the image into the existing destination folder. scratch is a folder for
    // the partition of a container; it is created and removed here.
    std::optional<Error> extract(const std::string &imagePath, const std::filesystem::path &destination,
                                 const std::filesystem::path &scratch) const;

    // The entries of a container's "-slt" listing, in order.
    struct Entry {
        std::string path;
        std::uint64_t size = 0;
        bool folder = false;
    };
    static std::vector<Entry> parseListing(const std::string &listing);
    // The partition that holds the file system: one named HFS or APFS, else the largest.
    static std::optional<Entry> fileSystemPartition(const std::vector<Entry> &entries);

private:
    std::optional<Error> extractContainer(const std::string &imagePath, const std::filesystem::path &destination,
                                          const std::filesystem::path &scratch) const;
    std::optional<Error> extractFileSystem(const std::string &imagePath,
                                           const std::filesystem::path &destination) const;
    std::string program_;
};

} // namespace Platform
