#include "Platform/System/SevenZipExtractor.hpp"

#include "Platform/System/ArchiveExtractor.hpp"
#include "Platform/System/DiskImageFormat.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/System/VolumeTree.hpp"

#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;

namespace Platform {

namespace {

Error toolError(const std::string &what, const TaskResult &result)
{
    std::string message = what;
    if (result.launchError)
        message += ": " + result.launchError->message;
    else if (!result.standardError.empty())
        message += ": " + result.standardError;
    return Error{"SevenZipExtractor", result.status, message, {}};
}

bool onlyRefusedLinks(const TaskResult &result)
{
    std::istringstream lines(result.standardOutput + "\n" + result.standardError);
    std::string line;
    bool any = false;
    while (std::getline(lines, line)) {
        if (line.find("ERROR") == std::string::npos)
            continue;
        if (line.find("Dangerous link path was ignored") == std::string::npos)
            return false;
        any = true;
    }
    return any;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

SevenZipExtractor::SevenZipExtractor(std::string program) : program_(std::move(program)) {}

std::optional<Error> SevenZipExtractor::extract(const std::string &imagePath, const fs::path &destination,
                                                const fs::path &scratch) const
{
    if (DiskImageFormat::detect(imagePath) == DiskImageFormat::Kind::UDIF)
        return extractContainer(imagePath, destination, scratch);
    return extractFileSystem(imagePath, destination);
}

std::optional<Error> SevenZipExtractor::extractFileSystem(const std::string &imagePath,
                                                          const fs::path &destination) const
{
    // "--" ends the switches, so no file name can be taken for one.
    const auto result = Task::run(program_, {"x", "-y", "-bd", "-o" + destination.string(), "--", imagePath});
    // 1 is 7-Zip's warning. 2 also covers links it refused as leading out of the folder
    // (it is strict: "../x" inside the tree counts); losing those is not a failure.
    if (result.reason == TaskResult::Reason::Exit &&
        (result.status <= 1 || (result.status == 2 && onlyRefusedLinks(result))))
        return std::nullopt;
    return toolError("Could not extract \u201c" + imagePath + "\u201d", result);
}

std::optional<Error> SevenZipExtractor::extractContainer(const std::string &imagePath, const fs::path &destination,
                                                         const fs::path &scratch) const
{
    // Opened as "dmg" only, 7-Zip lists the container's partitions, not their contents.
    const auto listing = Task::run(program_, {"l", "-slt", "-tdmg", "--", imagePath});
    if (!listing.succeeded())
        return toolError("Could not read the partitions of \u201c" + imagePath + "\u201d", listing);
    const auto partition = fileSystemPartition(parseListing(listing.standardOutput));
    if (!partition)
        return Error{"SevenZipExtractor", 0, "\u201c" + imagePath + "\u201d holds no partition", {}};

    std::error_code ec;
    fs::create_directory(scratch, ec);
    fs::permissions(scratch, fs::perms::owner_all, ec);
    std::optional<Error> failure;
    const auto taken = Task::run(program_, {"e", "-y", "-bd", "-tdmg", "-o" + scratch.string(), "--", imagePath,
                                            partition->path});
    const fs::path partitionFile = scratch / fs::path(partition->path).filename();
    if (!taken.succeeded() || !fs::is_regular_file(fs::symlink_status(partitionFile))) {
        failure = toolError("Could not take the partition out of \u201c" + imagePath + "\u201d", taken);
    } else if (DiskImageFormat::readByLibarchive(DiskImageFormat::detect(partitionFile))) {
        failure = ArchiveExtractor::extract(partitionFile, destination);
    } else {
        failure = extractFileSystem(partitionFile, destination);
    }
    VolumeTree::removeTree(scratch);
    return failure;
}

std::vector<SevenZipExtractor::Entry> SevenZipExtractor::parseListing(const std::string &listing)
{
    // Entries follow the "----------" line, each a block of "Key = value" lines.
    std::vector<Entry> entries;
    std::istringstream lines(listing);
    std::string line;
    bool inEntries = false;
    Entry current;
    bool inEntry = false;
    auto flush = [&] {
        if (inEntry && !current.path.empty())
            entries.push_back(current);
        current = Entry{};
        inEntry = false;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!inEntries) {
            inEntries = line.rfind("----------", 0) == 0;
            continue;
        }
        if (line.empty()) {
            flush();
            continue;
        }
        const auto equals = line.find(" = ");
        if (equals == std::string::npos)
            continue;
        const auto key = line.substr(0, equals);
        const auto value = line.substr(equals + 3);
        if (key == "Path") {
            flush();
            current.path = value;
            inEntry = true;
        } else if (inEntry && key == "Size") {
            current.size = std::strtoull(value.c_str(), nullptr, 10);
        } else if (inEntry && key == "Folder") {
            current.folder = value == "+";
        } else if (inEntry && key == "Attributes" && value.find('D') == 0) {
            current.folder = true;
        }
    }
    flush();
    return entries;
}

std::optional<SevenZipExtractor::Entry> SevenZipExtractor::fileSystemPartition(const std::vector<Entry> &entries)
{
    std::optional<Entry> largest;
    for (const auto &entry : entries) {
        if (entry.folder)
            continue;
        const auto name = lower(entry.path);
        if (name.find("hfs") != std::string::npos || name.find("apfs") != std::string::npos)
            return entry;
        if (!largest || entry.size > largest->size)
            largest = entry;
    }
    return largest;
}

} // namespace Platform
