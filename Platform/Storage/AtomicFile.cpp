/*
 * Replaces whole files and reads them back, turning failures into errors that carry errno. The
 * order of steps in writeFile matters: a rename ahead of the fsync could leave an incomplete file
 * under the final name after a power cut. Until the rename succeeds the target is untouched, and a
 * failed step removes the temporary file.
 */
#include "Platform/Storage/AtomicFile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::AtomicFile {

namespace {

Error fileError(const std::filesystem::path &path, int code, const char *what)
{
    Dictionary info{{"path", Value(path.string())}, {"errno", Value(code)}};
    return Error{errorDomain, code, std::string(what) + " \u201c" + path.string() + "\u201d: " + std::strerror(code), info};
}

// Closes the descriptor when the scope ends, unless it was released.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Lets writeFile close the descriptor itself and see the result; the destructor then finds -1
    // and does not close it again.
    int release() { return std::exchange(fd, -1); }
};

bool writeAll(int fd, const char *data, std::size_t size)
{
    // write may take only part of the data: after 4096 of 10000 bytes the loop goes on with the
    // remaining 5904. A call interrupted by a signal is repeated.
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

Result<void> writeFile(const std::filesystem::path &path, std::string_view bytes, mode_t mode)
{
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // The same folder means the same file system, which rename requires. For a/b.txt the pattern
    // is a/.b.txt.XXXXXX; mkostemp overwrites the X's in this string, which then holds the real
    // name for unlink and rename.
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    Descriptor file{mkostemp(temporary.data(), O_CLOEXEC)};
    if (file.fd < 0)
        return fileError(path, errno, "Cannot write");

    auto fail = [&](const char *what) -> Result<void> {
        // Saved first, since unlink may change errno.
        int code = errno;
        ::unlink(temporary.c_str());
        return fileError(path, code, what);
    };
    // mkostemp creates the file with mode 0600, and fchmod, unlike open, is not subject to the
    // umask.
    if (fchmod(file.fd, mode) != 0)
        return fail("Cannot set the permissions of");
    if (!writeAll(file.fd, bytes.data(), bytes.size()))
        return fail("Cannot write");
    if (fsync(file.fd) != 0)
        return fail("Cannot write");
    // close() can report a deferred write error (e.g. on network file systems).
    if (::close(file.release()) != 0)
        return fail("Cannot write");
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail("Cannot replace");

    // The rename is durable only once the folder entry is on disk.
    Descriptor directory{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // At this point the new contents are already in place, so an error here means only that they
    // may not survive a power cut.
    if (directory.fd < 0 || fsync(directory.fd) != 0)
        return fileError(folder, errno, "Cannot flush the folder");
    return {};
}

Result<void> writeFile(const std::filesystem::path &path, const Data &bytes, mode_t mode)
{
    return writeFile(path, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), mode);
}

Result<Data> readFile(const std::filesystem::path &path, std::uint64_t maximumBytes)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return fileError(path, errno, "Cannot open");
    struct stat st {};
    if (fstat(file.fd, &st) != 0)
        return fileError(path, errno, "Cannot read");
    if (S_ISDIR(st.st_mode))
        return fileError(path, EISDIR, "Cannot read");
    if (static_cast<std::uint64_t>(st.st_size) > maximumBytes)
        return fileError(path, EFBIG, "Cannot read");
    Data bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    // Reads to the end of the file rather than trusting st_size, which is 0 for files such as
    // those in /proc. The size held never exceeds maximumBytes, so the subtraction below cannot
    // wrap.
    for (;;) {
        ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fileError(path, errno, "Cannot read");
        }
        if (count == 0)
            break;
        // A file that grows while it is read is bounded too.
        if (static_cast<std::uint64_t>(count) > maximumBytes - bytes.size())
            return fileError(path, EFBIG, "Cannot read");
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

bool isNotFound(const Error &error)
{
    return error.domain == errorDomain && error.code == ENOENT;
}

} // namespace Platform::AtomicFile
