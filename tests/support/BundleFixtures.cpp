/*
 * Describes an app bundle as a list of entries in memory and turns such a list into a gzip'd tar
 * or into real files. bundleEntries makes the usual list; a test may change it or write its own
 * before handing it to tarGz or writeTree, which both take the entries in the order given.
 * snapshot goes the other way, reading a folder tree into a map, so that two maps taken before and
 * after an operation can be compared with ==.
 */
#include "tests/support/BundleFixtures.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace BundleFixtures {

// The arguments are joined in as they are, without XML escaping, so a "<" or "&" in one becomes
// markup. The version fills both version keys.
std::string infoPlistText(const std::string &identifier, const std::string &version,
                          const std::string &publicKey)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>CFBundleIdentifier</key><string>" +
                       identifier + "</string><key>CFBundleVersion</key><string>" + version +
                       "</string><key>CFBundleShortVersionString</key><string>" + version +
                       "</string><key>CFBundleExecutable</key><string>orvelle</string>";
    // An empty key leaves the element out altogether, which is not the same to a reader as an
    // empty string.
    if (!publicKey.empty())
        text += "<key>OUPublicEDKey</key><string>" + publicKey + "</string>";
    return text + "</dict></plist>\n";
}

std::vector<ArchiveEntry> bundleEntries(const std::string &name, const std::string &identifier,
                                        const std::string &version, const std::string &executableText)
{
    using K = ArchiveEntry::Kind;
    // Folders come before what lies in them, so a reader that creates entries in order finds each
    // parent there. The last path must end in the name infoPlistText gives as CFBundleExecutable.
    return {{name + ".app", K::Folder, {}, 0755},
            {name + ".app/Contents", K::Folder, {}, 0755},
            {name + ".app/Contents/MacOS", K::Folder, {}, 0755},
            {name + ".app/Contents/Info.plist", K::File, infoPlistText(identifier, version), 0644},
            {name + ".app/Contents/MacOS/orvelle", K::File, executableText, 0755}};
}

std::string tarGz(const std::vector<ArchiveEntry> &entries)
{
    struct archive *writer = archive_write_new();
    // Restricted pax writes plain ustar headers and adds extended ones only for entries that need
    // them, such as very long paths.
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    // The writer fills this 1 MiB (1,048,576 bytes) in place and keeps its address, so the string
    // must not be resized before the close, and the compressed archive has to fit.
    std::string out(1 << 20, '\0');
    std::size_t used = 0;
    if (archive_write_open_memory(writer, out.data(), out.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error("cannot open the archive writer");
    for (const auto &item : entries) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_perm(entry, item.mode);
        switch (item.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // A tar header states the size ahead of the data, so it must be set before the header
            // is written.
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
            break;
        case ArchiveEntry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Kind::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.c_str());
            break;
        }
        archive_write_header(writer, entry);
        if (item.kind == ArchiveEntry::Kind::File)
            archive_write_data(writer, item.content.data(), item.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the rest of the gzip stream into the buffer and brings `used` up to date, so
    // it has to come before the cut below.
    archive_write_close(writer);
    archive_write_free(writer);
    out.resize(used);
    return out;
}

void writeTree(const fs::path &folder, const std::vector<ArchiveEntry> &entries)
{
    for (const auto &item : entries) {
        // Paths are meant to be relative: joining an absolute one would drop the folder and give
        // that path alone.
        const fs::path path = folder / item.path;
        switch (item.kind) {
        case ArchiveEntry::Kind::Folder:
            fs::create_directories(path);
            break;
        case ArchiveEntry::Kind::File: {
            // A file needs no Folder entry for its parents. A link gets no such help, so its
            // parent must come earlier in the list.
            fs::create_directories(path.parent_path());
            // The temporary stream closes at the end of this statement, so the bytes are written
            // before a mode such as 0444 is set.
            std::ofstream(path, std::ios::binary) << item.content;
            break;
        }
        case ArchiveEntry::Kind::Link:
            fs::create_symlink(item.content, path);
            break;
        }
        // fs::permissions follows links and would change the target, or throw where there is none.
        // For the rest it sets the exact mode, whatever the umask took away at creation.
        if (item.kind != ArchiveEntry::Kind::Link)
            fs::permissions(path, static_cast<fs::perms>(item.mode));
    }
}

std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> result;
    // A missing folder gives the same empty map as an empty one.
    if (!fs::exists(folder))
        return result;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        struct stat info {};
        // lstat describes a link itself, where stat would describe its target.
        lstat(entry.path().c_str(), &info);
        // st_mode holds the type as well as the permissions: a regular file of mode 0644 is
        // 0100644, so with the content "hi" it reads "33188:hi". A folder has nothing after the
        // colon.
        std::string description = std::to_string(info.st_mode) + ":";
        // Links are asked about first because is_regular_file follows them and would record the
        // target's content.
        if (entry.is_symlink())
            description += "link:" + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            description +=
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        result[relative] = description;
    }
    return result;
}

} // namespace BundleFixtures
