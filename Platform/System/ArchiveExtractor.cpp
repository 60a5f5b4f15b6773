#include "Platform/System/ArchiveExtractor.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <thread>

namespace Platform {

namespace {

Error extractionError(const std::string &what)
{
    return Error{"ArchiveExtractor", 1, what, {}};
}

// Entries are written by their names relative to the working folder, which is what
// libarchive's checks for absolute names and ".." are made for. The working folder is
// per process, so this runs on a thread that has unshared its file-system context.
std::optional<Error> extractHere(const std::string &archivePath, ArchiveExtractor::Options options)
{
    struct archive *reader = archive_read_new();
    archive_read_support_format_iso9660(reader);
    archive_read_support_format_tar(reader);
    archive_read_support_format_zip(reader);
    archive_read_support_format_cpio(reader);
    archive_read_support_format_xar(reader);
    archive_read_support_filter_all(reader);

    struct archive *writer = archive_write_disk_new();
    archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                               ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                               ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                               ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);

    std::optional<Error> failure;
    // ISO 9660 file data comes back in blocks no larger than a read, and each block is one
    // write: small reads double the system calls of an extraction and cost about a third of
    // its time.
    constexpr size_t readBlockSize = 1 << 20;
    if (archive_read_open_filename(reader, archivePath.c_str(), readBlockSize) != ARCHIVE_OK) {
        failure = extractionError("Could not open \u201c" + archivePath + "\u201d: " +
                                  (archive_error_string(reader) ? archive_error_string(reader) : "unknown error"));
    }
    while (!failure) {
        struct archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            failure = extractionError(std::string("Damaged image: ") +
                                      (archive_error_string(reader) ? archive_error_string(reader) : ""));
            break;
        }
        const auto type = archive_entry_filetype(entry);
        const bool hardLink = archive_entry_hardlink(entry) != nullptr;
        const char *name = archive_entry_pathname(entry);
        if (!hardLink && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
            if (options.refuseUnsafeEntries) {
                failure = extractionError(std::string("Refused a special file: ") + (name ? name : ""));
                break;
            }
            continue; // devices, FIFOs and sockets have no place in a game
        }
        if (options.refuseUnsafeEntries && type == AE_IFLNK && !hardLink) {
            const char *target = archive_entry_symlink(entry);
            if (!ArchiveExtractor::linkStaysInside(name ? name : "", target ? target : "")) {
                failure = extractionError(std::string("Refused a link out of the folder: ") + (name ? name : ""));
                break;
            }
        }
        // Set-id bits of a downloaded file would only ever be a surprise.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

        if (archive_write_header(writer, entry) < ARCHIVE_WARN) {
            if (options.refuseUnsafeEntries) {
                failure = extractionError(std::string("Refused an entry: ") + (name ? name : "") + ": " +
                                          (archive_error_string(writer) ? archive_error_string(writer) : ""));
                break;
            }
            continue; // refused (escaping name or path through a link): skip it
        }
        if (archive_entry_size(entry) > 0 && !hardLink) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            while ((read = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
                if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
                    failure = extractionError(std::string("Could not write an item: ") +
                                              (archive_error_string(writer) ? archive_error_string(writer) : ""));
                    break;
                }
            }
            if (!failure && read < ARCHIVE_WARN)
                failure = extractionError(std::string("Damaged image: ") +
                                          (archive_error_string(reader) ? archive_error_string(reader) : ""));
        }
        if (archive_write_finish_entry(writer) == ARCHIVE_FATAL && !failure)
            failure = extractionError(archive_error_string(writer) ? archive_error_string(writer) : "write failed");
    }
    // Closing the writer applies the postponed folder modes.
    archive_write_close(writer);
    archive_write_free(writer);
    archive_read_free(reader);
    return failure;
}

} // namespace

bool ArchiveExtractor::linkStaysInside(const std::string &entryPath, const std::string &target)
{
    if (target.empty() || target.front() == '/')
        return false;
    // The depth of the folder holding the link, then the target walked from there.
    int depth = 0;
    const auto walk = [&depth](const std::string &path, bool lastIsName) {
        std::size_t start = 0;
        while (start <= path.size()) {
            const auto end = std::min(path.find('/', start), path.size());
            const std::string part = path.substr(start, end - start);
            const bool last = end == path.size();
            start = end + 1;
            if (last && lastIsName)
                break;
            if (part.empty() || part == ".")
                continue;
            if (part != "..")
                ++depth;
            else if (--depth < 0)
                return false;
        }
        return true;
    };
    return walk(entryPath, true) && walk(target, false);
}

std::optional<Error> ArchiveExtractor::extract(const std::string &archivePath, const std::filesystem::path &destination,
                                               Options options)
{
    // Made absolute before the worker leaves the current folder.
    const std::string source = std::filesystem::absolute(archivePath).string();
    std::optional<Error> failure;
    std::thread worker([&] {
        if (unshare(CLONE_FS) != 0 || chdir(destination.c_str()) != 0) {
            failure = extractionError(std::string("Could not enter the volume folder: ") + std::strerror(errno));
            return;
        }
        failure = extractHere(source, options);
    });
    worker.join();
    return failure;
}

} // namespace Platform
