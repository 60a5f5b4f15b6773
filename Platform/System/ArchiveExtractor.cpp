#include "Platform/System/ArchiveExtractor.hpp"

#include "Platform/System/VolumeTree.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <glib.h>
#include <sched.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

Error extractionError(ArchiveExtractor::Code code, const std::string &what)
{
    return Error{ArchiveExtractor::domain, code, what, {}};
}

std::string errorText(struct archive *handle, const char *fallback = "")
{
    const char *text = archive_error_string(handle);
    return text ? text : fallback;
}

// Names that would leave the folder. libarchive refuses them too; telling them apart here
// keeps its other refusals (no space, no inode, a name too long) from passing as hostile.
bool isHostileName(const char *name)
{
    if (!name || !*name)
        return true;
    if (name[0] == '/')
        return true;
    const std::string_view path(name);
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// libarchive's own refusals of escaping paths ("Cannot extract through symlink", "Path
// is absolute") carry no system error number: 0, or its "miscellaneous" -1 (not in its
// public header). Every failure of the file system carries one.
bool isRefusal(struct archive *writer)
{
    constexpr int libarchiveMiscError = -1;
    return archive_errno(writer) == 0 || archive_errno(writer) == libarchiveMiscError;
}

bool isStorageFailure(int number)
{
    return number == ENOSPC || number == EDQUOT || number == EIO || number == EFBIG || number == EROFS;
}

class Extraction {
  public:
    Extraction(const ArchiveExtractor::Options &options) : options_(options) {}

    // Entries are written by their names relative to the working folder, which is what
    // libarchive's checks for absolute names and ".." are made for. The working folder is
    // per process, so this runs on a thread that has unshared its file-system context.
    std::optional<Error> run(const std::string &archivePath)
    {
        struct archive *reader = archive_read_new();
        archive_read_support_format_iso9660(reader);
        archive_read_support_format_tar(reader);
        archive_read_support_format_zip(reader);
        archive_read_support_format_cpio(reader);
        archive_read_support_format_xar(reader);
        archive_read_support_filter_all(reader);

        struct archive *writer = archive_write_disk_new();
        archive_write_disk_set_options(
            writer, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                        ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);

        std::optional<Error> failure;
        // ISO 9660 file data comes back in blocks no larger than a read, and each block is
        // one write: small reads double the system calls of an extraction and cost about a
        // third of its time.
        constexpr size_t readBlockSize = 1 << 20;
        if (archive_read_open_filename(reader, archivePath.c_str(), readBlockSize) != ARCHIVE_OK)
            failure = extractionError(ArchiveExtractor::Damaged,
                                      "Could not open \u201c" + archivePath +
                                          "\u201d: " + errorText(reader, "unknown error"));
        while (!failure) {
            struct archive_entry *entry = nullptr;
            const int status = archive_read_next_header(reader, &entry);
            if (status == ARCHIVE_EOF)
                break;
            if (status < ARCHIVE_WARN) {
                failure = extractionError(ArchiveExtractor::Damaged, "Damaged image: " + errorText(reader));
                break;
            }
            failure = extractEntry(reader, writer, entry);
        }
        // A cancel that came with the last entry still takes everything back.
        if (!failure && cancelled())
            failure = extractionError(ArchiveExtractor::Cancelled, "The extraction was cancelled");
        // Closing the writer applies the postponed folder modes.
        archive_write_close(writer);
        archive_write_free(writer);
        archive_read_free(reader);
        if (failure && options_.removeWrittenOnFailure)
            removeCreated();
        return failure;
    }

  private:
    std::optional<Error> extractEntry(struct archive *reader, struct archive *writer,
                                      struct archive_entry *entry)
    {
        if (cancelled())
            return extractionError(ArchiveExtractor::Cancelled, "The extraction was cancelled");
        const auto type = archive_entry_filetype(entry);
        const char *name = archive_entry_pathname(entry);
        const char *hardLink = archive_entry_hardlink(entry);
        if (!hardLink && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
            if (options_.refuseUnsafeEntries)
                return extractionError(ArchiveExtractor::Damaged,
                                       std::string("Refused a special file: ") + (name ? name : ""));
            return std::nullopt; // devices, FIFOs and sockets have no place in a game
        }
        if (isHostileName(name) || (hardLink && isHostileName(hardLink))) {
            if (options_.refuseUnsafeEntries)
                return extractionError(ArchiveExtractor::Damaged,
                                       std::string("Refused an entry leaving the folder: ") + (name ? name : ""));
            g_debug("Refused archive entry leaving the folder: %s", name ? name : "");
            return std::nullopt;
        }
        if (options_.refuseUnsafeEntries && type == AE_IFLNK && !hardLink) {
            const char *target = archive_entry_symlink(entry);
            if (!ArchiveExtractor::linkStaysInside(name ? name : "", target ? target : ""))
                return extractionError(ArchiveExtractor::Damaged,
                                       std::string("Refused a link out of the folder: ") + (name ? name : ""));
        }
        // Set-id and sticky bits of a downloaded file would only ever be a surprise.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

        // Files count by their size, holes included: a copy of the volume writes them all.
        if (!hardLink && type == AE_IFREG && archive_entry_size(entry) > 0) {
            expanded_ += static_cast<std::uint64_t>(archive_entry_size(entry));
            if (options_.byteLimit && expanded_ > options_.byteLimit)
                return extractionError(ArchiveExtractor::LimitExceeded,
                                       "The image expands to more than the " +
                                           std::to_string(options_.byteLimit) + " bytes it may take");
        }
        if (options_.removeWrittenOnFailure)
            noteNewPath(name);
        const int header = archive_write_header(writer, entry);
        if (header < ARCHIVE_WARN) {
            if (isRefusal(writer) && options_.refuseUnsafeEntries)
                return extractionError(ArchiveExtractor::Damaged, "Refused an entry: " + std::string(name) +
                                                                      ": " + errorText(writer));
            if (isRefusal(writer)) {
                g_debug("Refused archive entry %s: %s", name, errorText(writer).c_str());
                return std::nullopt; // a path through a link: skipped, never fatal
            }
            return extractionError(ArchiveExtractor::WriteFailed, "Could not create \u201c" +
                                                                      std::string(name) +
                                                                      "\u201d: " + errorText(writer));
        }
        if (archive_entry_size(entry) > 0 && !hardLink) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            while ((read = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
                if (cancelled())
                    return extractionError(ArchiveExtractor::Cancelled, "The extraction was cancelled");
                // A failed write ("Write failed", a full disk) comes back as a mere warning.
                if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
                    return extractionError(ArchiveExtractor::WriteFailed, "Could not write \u201c" +
                                                                              std::string(name) +
                                                                              "\u201d: " + errorText(writer));
            }
            if (read < ARCHIVE_WARN)
                return extractionError(ArchiveExtractor::Damaged, "Damaged image: " + errorText(reader));
        }
        const int finished = archive_write_finish_entry(writer);
        if (finished < ARCHIVE_WARN || (finished == ARCHIVE_WARN && isStorageFailure(archive_errno(writer))))
            return extractionError(ArchiveExtractor::WriteFailed,
                                   "Could not finish \u201c" + std::string(name) +
                                       "\u201d: " + errorText(writer, "write failed"));
        return std::nullopt;
    }

    bool cancelled() const { return options_.cancelled && options_.cancelled->load(); }

    // The outermost part of the entry's path that does not exist yet is what this entry
    // adds to the folder (libarchive makes missing parent folders itself).
    void noteNewPath(const char *name)
    {
        std::string partial;
        for (const auto &part : std::filesystem::path(name)) {
            if (part.empty() || part == ".")
                continue;
            partial = partial.empty() ? part.string() : partial + "/" + part.string();
            struct stat info {};
            if (lstat(partial.c_str(), &info) != 0) {
                created_.push_back(partial);
                return;
            }
            if (!S_ISDIR(info.st_mode))
                return;
        }
    }

    // Newest first; links are removed, never followed.
    void removeCreated()
    {
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            struct stat info {};
            if (lstat(it->c_str(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                VolumeTree::removeTree(*it);
            else
                unlink(it->c_str());
        }
    }

    const ArchiveExtractor::Options &options_;
    std::uint64_t expanded_ = 0;
    std::vector<std::string> created_;
};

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

std::optional<Error> ArchiveExtractor::extract(const std::string &archivePath,
                                               const std::filesystem::path &destination)
{
    return extract(archivePath, destination, Options{});
}

std::optional<Error> ArchiveExtractor::extract(const std::string &archivePath,
                                               const std::filesystem::path &destination,
                                               const Options &options)
{
    // Made absolute before the worker leaves the current folder.
    const std::string source = std::filesystem::absolute(archivePath).string();
    std::optional<Error> failure;
    std::thread worker([&] {
        useAlternateSignalStack();
        if (unshare(CLONE_FS) != 0 || chdir(destination.c_str()) != 0) {
            failure = extractionError(WriteFailed,
                                      std::string("Could not enter the folder: ") + std::strerror(errno));
            return;
        }
        failure = Extraction(options).run(source);
    });
    worker.join();
    return failure;
}

} // namespace Platform
