#pragma once
// Extracts what libarchive cannot read (UDIF containers, HFS+, APFS, pure UDF) with the
// 7-Zip program, run as a task. A UDIF container is opened in two steps: its file-system
// partition is taken out first, then that partition is extracted.

#include "Platform/Core/Error.hpp"
#include "Platform/System/DiskImageFormat.hpp"
#include "Platform/System/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class SevenZipExtractor {
  public:
    static constexpr const char *domain = "SevenZipExtractor";
    // Error codes besides the tool's exit status (which are below 256).
    static constexpr int UnsupportedType = 1001;
    static constexpr int LimitExceeded = 1002;

    explicit SevenZipExtractor(std::string program = "7zz");

    // Extracts the image into the existing destination folder, opened only as the type
    // its bytes show (UDIF, HFS, APFS, UDF or ISO 9660; anything else is refused). scratch is a
    // folder for the partition of a container; it is created and removed here. The tool
    // is stopped with LimitExceeded once the destination holds more than byteLimit bytes.
    std::optional<Error> extract(const std::string &imagePath, const std::filesystem::path &destination,
                                 const std::filesystem::path &scratch, std::uint64_t byteLimit = 0) const;

    // The "-t" switch that opens a file system of this kind; empty for kinds not read here.
    static std::string typeSwitch(DiskImageFormat::Kind kind);
    // Whether an exit status of 2 with this output lost nothing but links 7-Zip refused as
    // leading out of the folder. Only whole lines in 7-Zip's own form count: a file name
    // can never turn a real error into an accepted one.
    static bool onlyRefusedLinks(const std::string &output);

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
    std::optional<Error> extractContainer(const std::string &imagePath,
                                          const std::filesystem::path &destination,
                                          const std::filesystem::path &scratch,
                                          std::uint64_t byteLimit) const;
    std::optional<Error> extractFileSystem(const std::string &imagePath, DiskImageFormat::Kind kind,
                                           const std::filesystem::path &destination,
                                           std::uint64_t byteLimit) const;
    // Runs the tool; stops it once `watched` holds more than byteLimit bytes.
    std::optional<TaskResult> runWatched(const std::vector<std::string> &arguments,
                                         const std::filesystem::path &watched, std::uint64_t byteLimit) const;
    std::string program_;
};

} // namespace Platform
