/*
 * Remembers a file or folder by its path and its device and inode numbers, so that it can be found
 * again after a move or rename. create takes the numbers from the file system, and resolve
 * compares them with what is there now. The Value and byte forms carry the same four facts, and
 * reading them back checks only their form, not whether the item still exists.
 */
#include "Platform/Storage/Bookmark.hpp"

#include "Platform/System/DirectoryWalker.hpp"
#include "Platform/System/SystemError.hpp"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace Platform {

namespace {

// Layout of the data form: magic "OVLB", version byte, flags byte, device and inode as
// 8 bytes little endian, then the path bytes.
constexpr std::uint8_t dataVersion = 1;
// The sum is 22: the device starts at offset 6, the inode at 14 and the path at 22. fromData uses
// 6 and 14 as literals, so a change of layout must be made there too.
constexpr std::size_t headerSize = 4 + 1 + 1 + 8 + 8;

void putUInt64(Data &out, std::uint64_t value)
{
    // The lowest byte goes first whatever the machine's byte order: 0x0102 becomes 02, 01 and six
    // zeros.
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t getUInt64(const Data &in, std::size_t offset)
{
    std::uint64_t value = 0;
    // The byte is widened before the shift, since a plain int cannot be shifted by up to 56 bits.
    // The caller must make sure that 8 bytes follow offset.
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(in[offset + i]) << (8 * i);
    return value;
}

Error invalid(const std::string &why)
{
    return Error{Bookmark::domain, Bookmark::InvalidData, "Invalid bookmark: " + why, {}};
}

} // namespace

std::optional<Bookmark> Bookmark::create(const std::string &path, Error *error)
{
    struct stat st;
    // stat follows symbolic links, so a bookmark made through a link keeps the link's path but the
    // numbers of its target.
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        // With an empty path stat is not called and errno would be left over from something else,
        // hence the explicit ENOENT.
        Error failure =
            SystemError::fromErrno(domain, path.empty() ? ENOENT : errno, "Cannot bookmark " + path, path);
        failure.code = NotFound;
        SystemError::report(error, failure);
        return std::nullopt;
    }
    std::error_code ec;
    // Makes the path independent of the working directory and folds dots: /a/./b/../c/ becomes
    // /a/c/, and the loop below drops the last slash but leaves the root "/" alone.
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec)
        absolute = path;
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    return Bookmark(absolute, st.st_dev, st.st_ino, S_ISDIR(st.st_mode));
}

// Tries the surest answer first: the same item at the old path, then the same item in the search
// folder, then whatever now stands at the old path. The result's flag is false only for the first.
// A file replaced through a rename has a new inode, so it ends in the last case unless the search
// finds the old one.
std::optional<Bookmark::Resolution> Bookmark::resolve(const std::optional<std::string> &searchFolder,
                                                      Error *error) const
{
    struct stat st;
    const bool present = stat(path_.c_str(), &st) == 0;
    if (present && st.st_dev == device_ && st.st_ino == inode_)
        return Resolution{path_, false};

    if (searchFolder && !searchFolder->empty()) {
        std::optional<std::string> found;
        struct stat folder;
        // Inodes are only unique on their own device.
        if (stat(searchFolder->c_str(), &folder) == 0 && folder.st_dev == device_) {
            if (folder.st_ino == inode_)
                found = *searchFolder;
            else
                DirectoryWalker::walk(*searchFolder, [&](const DirectoryWalker::Entry &entry) {
                    struct stat item;
                    // lstat looks at a link itself, so a symbolic link to the item is not mistaken
                    // for the item. Among several hard links the first one met wins.
                    if (lstat(entry.path.c_str(), &item) == 0 && item.st_dev == device_ &&
                        item.st_ino == inode_) {
                        found = entry.path;
                        return DirectoryWalker::Action::Stop;
                    }
                    return DirectoryWalker::Action::Continue;
                });
        }
        if (found)
            return Resolution{*found, true};
    }
    if (present)
        return Resolution{path_, true};
    SystemError::report(
        error,
        Error{domain, NotFound, "The bookmarked item " + path_ + " no longer exists", {{"path", path_}}});
    return std::nullopt;
}

Value Bookmark::toValue() const
{
    // The numbers are stored as signed integers; the casts in fromValue restore the same 64 bits,
    // even where the stored number is negative.
    return Value(Dictionary{{"path", path_},
                            {"device", static_cast<long long>(device_)},
                            {"inode", static_cast<long long>(inode_)},
                            {"isDirectory", isDirectory_}});
}

std::optional<Bookmark> Bookmark::fromValue(const Value &value, Error *error)
{
    const Value &path = value["path"];
    const Value &device = value["device"];
    const Value &inode = value["inode"];
    if (!path.isString() || path.string()->empty() || !device.isInteger() || !inode.isInteger()) {
        SystemError::report(error, invalid("missing path, device or inode"));
        return std::nullopt;
    }
    return Bookmark(*path.string(), static_cast<std::uint64_t>(device.integerValue()),
                    static_cast<std::uint64_t>(inode.integerValue()), value["isDirectory"].boolValue());
}

Data Bookmark::toData() const
{
    Data out{'O', 'V', 'L', 'B', dataVersion, static_cast<std::uint8_t>(isDirectory_ ? 1 : 0)};
    putUInt64(out, device_);
    putUInt64(out, inode_);
    out.insert(out.end(), path_.begin(), path_.end());
    return out;
}

std::optional<Bookmark> Bookmark::fromData(const Data &data, Error *error)
{
    // The size is tested first, which keeps the fixed offsets below in range; a header with no
    // path after it is refused as well.
    if (data.size() <= headerSize || data[0] != 'O' || data[1] != 'V' || data[2] != 'L' || data[3] != 'B') {
        SystemError::report(error, invalid("not bookmark data"));
        return std::nullopt;
    }
    if (data[4] != dataVersion) {
        SystemError::report(error, invalid("unknown version " + std::to_string(data[4])));
        return std::nullopt;
    }
    std::string path(data.begin() + headerSize, data.end());
    // C calls such as stat would stop at the NUL and look at a shorter path than the one stored.
    if (path.find('\0') != std::string::npos) {
        SystemError::report(error, invalid("path holds a NUL byte"));
        return std::nullopt;
    }
    // Only the lowest flag bit is read; the others are ignored.
    return Bookmark(std::move(path), getUInt64(data, 6), getUInt64(data, 14), (data[5] & 1) != 0);
}

} // namespace Platform
