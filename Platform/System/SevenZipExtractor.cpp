/*
 * Runs the 7-Zip program to unpack a disk image, choosing the route by the kind detected in the
 * file. A plain file system goes straight to extractFileSystem. A UDIF container is listed first,
 * one partition is picked from the parsed listing, and that partition is taken into the scratch
 * folder, detected again and unpacked by 7-Zip or by ArchiveExtractor. The runs that write files
 * go through runWatched, which holds the size of the output folder against the byte limit while
 * the tool works. Failures come back as an Error; an empty optional means success.
 */
#include "Platform/System/SevenZipExtractor.hpp"

#include "Platform/System/ArchiveExtractor.hpp"
#include "Platform/System/FileSizes.hpp"
#include "Platform/System/VolumeTree.hpp"

#include <algorithm>
#include <regex>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace Platform {

namespace {

// The launch error is preferred to the tool's standard error, since a program that never started
// has written nothing there. The exit status becomes the error's code, apart from the codes above
// 1000 that this class sets itself.
Error toolError(const std::string &what, const TaskResult &result)
{
    std::string message = what;
    if (result.launchError)
        message += ": " + result.launchError->message;
    else if (!result.standardError.empty())
        message += ": " + result.standardError;
    return Error{SevenZipExtractor::domain, result.status, message, {}};
}

Error limitError(const std::string &imagePath, std::uint64_t byteLimit)
{
    return Error{SevenZipExtractor::domain,
                 SevenZipExtractor::LimitExceeded,
                 "\u201c" + imagePath + "\u201d expands to more than the " + std::to_string(byteLimit) +
                     " bytes it may take",
                 {}};
}

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

SevenZipExtractor::SevenZipExtractor(std::string program) : program_(std::move(program)) {}

std::string SevenZipExtractor::typeSwitch(DiskImageFormat::Kind kind)
{
    switch (kind) {
    case DiskImageFormat::Kind::UDIF:
        return "-tdmg";
    case DiskImageFormat::Kind::HFS:
        return "-thfs";
    case DiskImageFormat::Kind::APFS:
        return "-tapfs";
    case DiskImageFormat::Kind::UDF:
        return "-tudf";
    case DiskImageFormat::Kind::ISO9660:
        return "-tiso";
    default:
        return {};
    }
}

// True needs at least one refusal line and no other line that mentions an error, the summary
// counts aside. Empty output therefore gives false, and the caller keeps treating the exit status
// as a failure.
bool SevenZipExtractor::onlyRefusedLinks(const std::string &output)
{
    // 7-Zip writes "ERROR: <message> : <path>"; the message comes before any name.
    static constexpr std::string_view refused = "ERROR: Dangerous link path was ignored : ";
    // The whole line has to match: "Errors: 1" is skipped as a summary, while "Errors: 1 x" is
    // not, and the "Error" in it then makes the answer false.
    static const std::regex summary("(Sub items Errors|Archives with Errors|Errors): [0-9]+");
    std::istringstream lines(output);
    std::string line;
    bool any = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(refused, 0) == 0) {
            any = true;
            continue;
        }
        // The summary counts ("Sub items Errors: 1") are 7-Zip's own lines.
        if (std::regex_match(line, summary))
            continue;
        // Any other report, wherever a name put it in the line, is a failure.
        if (line.find("ERROR") != std::string::npos || line.find("Error") != std::string::npos)
            return false;
    }
    return any;
}

// An empty result means one thing only, that the limit was passed; any other ending is in the
// TaskResult for the caller to judge. A byteLimit of 0 turns the size checks off.
std::optional<TaskResult> SevenZipExtractor::runWatched(const std::vector<std::string> &arguments,
                                                        const fs::path &watched,
                                                        std::uint64_t byteLimit) const
{
    auto task = Task::launch({program_, arguments, std::nullopt, {}});
    while (!task->waitUntilExit(0.2)) {
        if (byteLimit && FileSizes::logicalSize(watched.string()) > byteLimit) {
            // The wait after the kill lets the tool end before the caller goes on to report the
            // failure and, for a container, to delete the folder it was writing to.
            task->kill();
            task->waitUntilExit();
            return std::nullopt;
        }
    }
    // The tool can write its last bytes and exit between two polls, so the finished output is
    // measured once more. Without this, a run shorter than 0.2 seconds would never be measured.
    if (byteLimit && FileSizes::logicalSize(watched.string()) > byteLimit)
        return std::nullopt;
    return task->result();
}

std::optional<Error> SevenZipExtractor::extract(const std::string &imagePath, const fs::path &destination,
                                                const fs::path &scratch, std::uint64_t byteLimit) const
{
    const auto kind = DiskImageFormat::detect(imagePath);
    if (kind == DiskImageFormat::Kind::UDIF)
        return extractContainer(imagePath, destination, scratch, byteLimit);
    return extractFileSystem(imagePath, kind, destination, byteLimit);
}

std::optional<Error> SevenZipExtractor::extractFileSystem(const std::string &imagePath,
                                                          DiskImageFormat::Kind kind,
                                                          const fs::path &destination,
                                                          std::uint64_t byteLimit) const
{
    // Opened only as what its bytes say: left to guess, 7-Zip takes whatever it recognises.
    const auto type = kind == DiskImageFormat::Kind::UDIF ? std::string() : typeSwitch(kind);
    // Two cases end here: a kind typeSwitch does not know, and UDIF, which is blanked above
    // although it has a switch, because its contents have to be reached through extractContainer.
    if (type.empty())
        return Error{domain,
                     UnsupportedType,
                     "\u201c" + imagePath + "\u201d is not a disk image that can be opened (" +
                         DiskImageFormat::name(kind) + ")",
                     {}};
    // "--" ends the switches, so no file name can be taken for one.
    const auto result = runWatched({"x", "-y", "-bd", type, "-o" + destination.string(), "--", imagePath},
                                   destination, byteLimit);
    if (!result)
        return limitError(imagePath, byteLimit);
    // 1 is 7-Zip's warning. 2 also covers links it refused as leading out of the folder
    // (it is strict: "../x" inside the tree counts); losing those is not a failure.
    if (result->reason == TaskResult::Reason::Exit &&
        (result->status <= 1 ||
         (result->status == 2 && onlyRefusedLinks(result->standardOutput + "\n" + result->standardError))))
        return std::nullopt;
    return toolError("Could not extract \u201c" + imagePath + "\u201d", *result);
}

std::optional<Error> SevenZipExtractor::extractContainer(const std::string &imagePath,
                                                         const fs::path &destination, const fs::path &scratch,
                                                         std::uint64_t byteLimit) const
{
    // Opened as "dmg" only, 7-Zip lists the container's partitions, not their contents.
    const auto listing = Task::run(program_, {"l", "-slt", "-tdmg", "--", imagePath});
    if (!listing.succeeded())
        return toolError("Could not read the partitions of \u201c" + imagePath + "\u201d", listing);
    const auto partition = fileSystemPartition(parseListing(listing.standardOutput));
    if (!partition)
        return Error{domain, 0, "\u201c" + imagePath + "\u201d holds no partition", {}};

    // The returns above come before the scratch folder is made. From here on each outcome is kept
    // in failure instead of returned, so that control always reaches removeTree at the end.
    std::error_code ec;
    fs::create_directory(scratch, ec);
    fs::permissions(scratch, fs::perms::owner_all, ec);
    std::optional<Error> failure;
    // The partition counts against the limit as much as what it holds.
    const auto taken =
        runWatched({"e", "-y", "-bd", "-tdmg", "-o" + scratch.string(), "--", imagePath, partition->path},
                   scratch, byteLimit);
    // The "e" command drops the folders stored in the archive, so only the last part of the listed
    // path counts: "0/4.hfs" arrives as "4.hfs" directly in scratch.
    const fs::path partitionFile = scratch / fs::path(partition->path).filename();
    const auto partitionKind = DiskImageFormat::detect(partitionFile);
    if (!taken) {
        failure = limitError(imagePath, byteLimit);
    } else if (!taken->succeeded() || !fs::is_regular_file(fs::symlink_status(partitionFile))) {
        failure = toolError("Could not take the partition out of \u201c" + imagePath + "\u201d", *taken);
    } else if (partitionKind == DiskImageFormat::Kind::UDIF) {
        failure = Error{
            domain, UnsupportedType, "\u201c" + imagePath + "\u201d holds a container in a container", {}};
    } else if (DiskImageFormat::readByLibarchive(partitionKind)) {
        failure = ArchiveExtractor::extract(partitionFile, destination, {byteLimit, nullptr, false});
    } else {
        failure = extractFileSystem(partitionFile, partitionKind, destination, byteLimit);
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
    // Ends the entry being read. One without a path is dropped, and the reset keeps its size or
    // folder mark from carrying over to the next.
    auto flush = [&] {
        if (inEntry && !current.path.empty())
            entries.push_back(current);
        current = Entry{};
        inEntry = false;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The archive's own properties come before the dashes and have a "Path" too, which would
        // otherwise be taken for an entry.
        if (!inEntries) {
            inEntries = line.rfind("----------", 0) == 0;
            continue;
        }
        if (line.empty()) {
            flush();
            continue;
        }
        // Splits at the first " = " only, so "Path = a = b" gives the key "Path" and the value "a
        // = b".
        const auto equals = line.find(" = ");
        if (equals == std::string::npos)
            continue;
        const auto key = line.substr(0, equals);
        const auto value = line.substr(equals + 3);
        if (key == "Path") {
            // A new path also closes the entry before it, even when no blank line stood between
            // them.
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
    // The last block may end with the output instead of a blank line, and would be lost without
    // this.
    flush();
    return entries;
}

std::optional<SevenZipExtractor::Entry>
SevenZipExtractor::fileSystemPartition(const std::vector<Entry> &entries)
{
    std::optional<Entry> largest;
    for (const auto &entry : entries) {
        if (entry.folder)
            continue;
        const auto name = lower(entry.path);
        // The first matching name wins at once, whatever its size; "disk image (Apple_HFS : 4)"
        // matches through its lower-case form.
        if (name.find("hfs") != std::string::npos || name.find("apfs") != std::string::npos)
            return entry;
        // Being strictly larger is required, so the earlier of two equals stays: sizes 10, 40, 40
        // give the second entry. With no entries, or only folders, the result is empty.
        if (!largest || entry.size > largest->size)
            largest = entry;
    }
    return largest;
}

} // namespace Platform
