/*
 * Serves the bytes of many small files from one memory-mapped pack, and writes such packs. Opening
 * maps the pack and reads its index into a table of offsets; each request then compares the
 * identity and the checksum before a view into the mapping is handed out, so views must not
 * outlive the FolderPack. The writer streams file bytes into a temporary file while it gathers the
 * index in memory. Its commit comes last and once: it appends the index and footer and renames the
 * result over the old pack.
 */
#include "Platform/Storage/FolderPack.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// The layout, in the host's byte order (a cache never leaves its machine):
//   packMagic, packVersion, byte-order mark
//   the files' bytes, one after the other
//   the index: per file its name, identity, place and CRC-32
//   the folder packed
//   footer: the index's offset, the number of files, packMagic
namespace Platform {

namespace fs = std::filesystem;

namespace {

constexpr char packMagic[8] = {'O', 'R', 'V', 'L', 'P', 'A', 'C', 'K'};
constexpr std::uint32_t packVersion = 1;
constexpr std::uint32_t packByteOrderMark = 0x01020304;
// The header takes 8 + 2 * 4 = 16 bytes and the footer 2 * 8 + 8 = 24, so a pack shorter than 40
// bytes is never mapped.
constexpr std::size_t packHeaderSize = sizeof packMagic + 2 * sizeof(std::uint32_t);
constexpr std::size_t packFooterSize = 2 * sizeof(std::uint64_t) + sizeof packMagic;

std::uint32_t packChecksumOf(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        ::crc32_z(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

// Reads fixed-size fields off a span, refusing to run past its end.
class PackCursor {
public:
    // The bytes are borrowed: they must outlive the cursor and the text views read through it.
    PackCursor(const unsigned char *begin, std::size_t size) : at_(begin), left_(size) {}

    template <typename T> bool read(T &value)
    {
        if (left_ < sizeof(T))
            return false;
        // Fields follow names of arbitrary length and may be unaligned, so they are copied out
        // rather than read through a cast pointer.
        std::memcpy(&value, at_, sizeof(T));
        at_ += sizeof(T);
        left_ -= sizeof(T);
        return true;
    }
    // Text is a 32-bit length and then that many bytes. The view points into the span; a length
    // greater than what is left is refused.
    bool read(std::string_view &text)
    {
        std::uint32_t length = 0;
        if (!read(length) || left_ < length)
            return false;
        text = std::string_view(reinterpret_cast<const char *>(at_), length);
        at_ += length;
        left_ -= length;
        return true;
    }
    // Order and widths must match appendPackedIdentity: 2 * 8 + 5 * 8 + 4 = 60 bytes. The identity
    // is assigned only once all fields are read.
    bool read(FileIdentity &identity)
    {
        std::uint64_t device = 0, inode = 0;
        std::int64_t fields[5] = {};
        std::uint32_t mode = 0;
        if (!read(device) || !read(inode))
            return false;
        for (auto &field : fields)
            if (!read(field))
                return false;
        if (!read(mode))
            return false;
        identity = FileIdentity{device, inode, fields[0], fields[1], fields[2], fields[3], fields[4], mode};
        return true;
    }
    bool atEnd() const { return left_ == 0; }

private:
    const unsigned char *at_;
    std::size_t left_;
};

// Writes the value's memory as it stands, so the type decides the width in the file. Callers cast
// to fixed-width types to keep it in step with PackCursor.
template <typename T> void appendPacked(std::string &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof(T));
}

void appendPackedText(std::string &out, std::string_view text)
{
    appendPacked(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

void appendPackedIdentity(std::string &out, const FileIdentity &identity)
{
    appendPacked(out, static_cast<std::uint64_t>(identity.device));
    appendPacked(out, static_cast<std::uint64_t>(identity.inode));
    for (const long long field : {identity.size, identity.modifiedSeconds, identity.modifiedNanoseconds,
                                  identity.changedSeconds, identity.changedNanoseconds})
        appendPacked(out, static_cast<std::int64_t>(field));
    appendPacked(out, static_cast<std::uint32_t>(identity.mode));
}

} // namespace

// The result is never null: whatever goes wrong gives a pack without entries, for which bytesFor
// answers nullopt.
std::shared_ptr<const FolderPack> FolderPack::open(const std::filesystem::path &path, const std::string &folder)
{
    auto pack = std::make_shared<FolderPack>();
    // O_NOFOLLOW makes the open fail when the pack's own name is a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return pack;
    struct stat info {};
    // The size test lets readIndex read the header and footer without running outside the mapping.
    // The mapping stays valid after the descriptor is closed.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= off_t(packHeaderSize + packFooterSize)) {
        void *mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            pack->mapped_ = static_cast<const unsigned char *>(mapped);
            pack->mappedSize_ = static_cast<std::size_t>(info.st_size);
            // Read through once, start to end: the disk reads ahead instead of seeking.
            ::madvise(mapped, pack->mappedSize_, MADV_WILLNEED);
        }
    }
    ::close(fd);
    // An index refused halfway has already left entries in the table, and none of them may be
    // served.
    if (pack->mapped_ && !pack->readIndex(folder))
        pack->entries_.clear();
    return pack;
}

FolderPack::~FolderPack()
{
    if (mapped_)
        ::munmap(const_cast<unsigned char *>(mapped_), mappedSize_);
}

bool FolderPack::readIndex(const std::string &folder)
{
    PackCursor header(mapped_, packHeaderSize);
    char seenMagic[sizeof packMagic] = {};
    std::uint32_t seenVersion = 0, seenMark = 0;
    for (char &c : seenMagic)
        header.read(c);
    if (std::memcmp(seenMagic, packMagic, sizeof packMagic) != 0 || !header.read(seenVersion) || seenVersion != packVersion ||
        !header.read(seenMark) || seenMark != packByteOrderMark)
        return false;

    // The footer is found by counting back from the end of the file, since the index before it
    // varies in length.
    PackCursor footer(mapped_ + mappedSize_ - packFooterSize, packFooterSize);
    std::uint64_t indexOffset = 0, count = 0;
    footer.read(indexOffset);
    footer.read(count);
    if (std::memcmp(mapped_ + mappedSize_ - sizeof packMagic, packMagic, sizeof packMagic) != 0)
        return false;
    const std::size_t indexEnd = mappedSize_ - packFooterSize;
    // The index must start after the header and no later than the footer; this also keeps the
    // subtraction below from wrapping.
    if (indexOffset < packHeaderSize || indexOffset > indexEnd)
        return false;

    PackCursor index(mapped_ + indexOffset, indexEnd - indexOffset);
    // The count comes from the file, so the memory reserved is bounded by the file's size. An
    // entry takes at least 4 + 60 + 8 + 8 + 4 = 84 bytes, so dividing by 64 never reserves too
    // little for a valid index.
    entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, indexEnd / 64)));
    for (std::uint64_t n = 0; n < count; ++n) {
        std::string_view name;
        Entry entry;
        if (!index.read(name) || !index.read(entry.identity) || !index.read(entry.offset) ||
            !index.read(entry.length) || !index.read(entry.checksum))
            return false;
        // The length is compared with the room left instead of adding offset and length, which
        // could wrap around. With the index at 1000 and an offset of 900, at most 100 bytes are
        // allowed.
        if (entry.offset < packHeaderSize || entry.offset > indexOffset || entry.length > indexOffset - entry.offset)
            return false;
        // The key is a view into the mapping, so the table is usable only while the mapping
        // stands.
        entries_.emplace(name, entry);
    }
    std::string_view packed;
    // The folder name comes after the last entry and must end the index exactly; bytes left over
    // mean that the count does not match the contents.
    return index.read(packed) && packed == folder && index.atEnd();
}

std::optional<std::string_view> FolderPack::bytesFor(std::string_view name, const FileIdentity &identity) const
{
    // The name is looked up as a view, without building a string. The checksum is worked out anew
    // on each call, so the cost grows with the file's length.
    const auto found = entries_.find(name);
    if (found == entries_.end() || !(found->second.identity == identity))
        return std::nullopt;
    const Entry &entry = found->second;
    const std::string_view bytes(reinterpret_cast<const char *>(mapped_ + entry.offset), entry.length);
    // A pack torn by a crash, or damaged on the disk, falls back on the file.
    if (packChecksumOf(bytes) != entry.checksum)
        return std::nullopt;
    return bytes;
}

// ---- Writing ---------------------------------------------------------------------

FolderPack::Writer::Writer(std::filesystem::path path, std::string folder, std::chrono::seconds racyWindow)
    : path_(std::move(path)), folder_(std::move(folder)),
      settledBefore_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch() - racyWindow)
                         .count())
{
    // What a writer stopped by the end of its process left.
    const std::string leftover = path_.filename().string() + ".";
    std::error_code error;
    for (fs::directory_iterator it(path_.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Matches the names mkostemp makes from the pattern below: the pack's name, a dot and six
        // characters. For "a.pack", "a.pack.Ab12Cd" is removed and "a.pack.old" is kept.
        if (name.size() == leftover.size() + 6 && name.compare(0, leftover.size(), leftover) == 0)
            fs::remove(it->path(), error);
    }
    // The temporary file lies in the pack's own folder, so that the rename in commit stays within
    // one file system.
    std::string pattern = path_.string() + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        failed_ = true;
        return;
    }
    // From here on the destructor removes the file, until commit clears the name.
    temporary_ = pattern;
    ::fchmod(fd, 0600);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        failed_ = true;
        return;
    }
    put(packMagic, sizeof packMagic);
    put(&packVersion, sizeof packVersion);
    put(&packByteOrderMark, sizeof packByteOrderMark);
}

// A writer destroyed without a successful commit takes its temporary file along and leaves the old
// pack as it was.
FolderPack::Writer::~Writer()
{
    if (file_)
        std::fclose(file_);
    if (!temporary_.empty()) {
        std::error_code error;
        std::filesystem::remove(temporary_, error);
    }
}

// The first failed write sets failed_, which turns later calls into no-ops; commit then reports
// it.
void FolderPack::Writer::put(const void *bytes, std::size_t size)
{
    if (failed_ || !file_)
        return;
    if (size && std::fwrite(bytes, 1, size, file_) != size)
        failed_ = true;
    written_ += size;
}

bool FolderPack::Writer::add(std::string_view name, const FileIdentity &identity, std::string_view bytes)
{
    constexpr long long billion = 1'000'000'000;
    // The later of the two times decides. With a writer made at second 100 and a window of 2
    // seconds, a file changed at 98.0 is kept and one changed at 98.5 is left out.
    if (std::max(identity.changedSeconds * billion + identity.changedNanoseconds,
                 identity.modifiedSeconds * billion + identity.modifiedNanoseconds) > settledBefore_)
        return false;
    appendPackedText(index_, name);
    appendPackedIdentity(index_, identity);
    // Taken before put moves written_ on, so it is the place where these bytes begin; the first
    // file added starts at 16, right after the header.
    appendPacked(index_, static_cast<std::uint64_t>(written_));
    appendPacked(index_, static_cast<std::uint64_t>(bytes.size()));
    appendPacked(index_, packChecksumOf(bytes));
    ++count_;
    put(bytes.data(), bytes.size());
    // True means the file was not too recent; a failed write shows only in commit.
    return true;
}

Result<void> FolderPack::Writer::commit()
{
    // Must be taken before the index is written, as put advances written_.
    const std::uint64_t indexOffset = written_;
    appendPackedText(index_, folder_);
    put(index_.data(), index_.size());
    put(&indexOffset, sizeof indexOffset);
    put(&count_, sizeof count_);
    put(packMagic, sizeof packMagic);
    const bool flushed = file_ && std::fflush(file_) == 0;
    // Kept before fclose, which may change errno.
    const int error = errno;
    // The exchange leaves file_ null, so the destructor does not close the stream a second time.
    if (file_)
        std::fclose(std::exchange(file_, nullptr));
    // The errno of an earlier failed put is no longer known, so EIO stands in for it.
    if (failed_ || !flushed)
        return Error{"FolderPack", failed_ ? EIO : error, "The pack could not be written.",
                     {{"path", Value(path_.string())}}};
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
        return Error{"FolderPack", errno, "The pack could not be put in place.", {{"path", Value(path_.string())}}};
    // The temporary name no longer exists after the rename, so the destructor has nothing to
    // remove.
    temporary_.clear();
    return {};
}

} // namespace Platform
