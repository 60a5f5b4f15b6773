/*
 * Adds up the sizes of the entries below a folder, as space on disk or as byte lengths. Both sums
 * walk the tree with DirectoryWalker and skip entries of kind Other. The disk measure also passes
 * a handler that records an unreadable folder, so it gives a sum or an error; the byte measure
 * answers with whatever it could add.
 */
#include "Platform/System/FileSizes.hpp"

#include "Platform/System/DirectoryWalker.hpp"
#include "Platform/System/SystemError.hpp"

#include <sys/stat.h>

namespace Platform {

std::optional<std::uint64_t> FileSizes::allocatedSize(const std::string &folder, Error *error)
{
    std::uint64_t total = 0;
    std::optional<Error> failure;
    const bool complete = DirectoryWalker::walk(
        folder,
        [&](const DirectoryWalker::Entry &entry) {
            if (entry.kind == DirectoryWalker::Kind::Other)
                return DirectoryWalker::Action::Continue;
            struct stat st;
            if (lstat(entry.path.c_str(), &st) == 0) {
                // st_blocks counts units of 512 bytes whatever the file system's own block size: a
                // one-byte file with 8 blocks adds 4096.
                auto size = static_cast<std::uint64_t>(st.st_blocks) * 512;
                // A link or folder kept inside its inode takes no blocks; its own size counts.
                if (size == 0 && entry.kind != DirectoryWalker::Kind::File)
                    size = static_cast<std::uint64_t>(st.st_size);
                total += size;
            }
            return DirectoryWalker::Action::Continue;
        },
        [&](const std::string &path, int errnoValue) {
            failure = SystemError::fromErrno(domain, errnoValue, "Cannot read folder " + path, path);
            return false;
        });
    if (!complete || failure) {
        // A walk that ended early without a recorded errno gets a general error, so nullopt does
        // not come without a reason.
        if (!failure)
            failure = Error{domain, 0, "Cannot measure " + folder, {{"path", folder}}};
        SystemError::report(error, *failure);
        return std::nullopt;
    }
    return total;
}

std::uint64_t FileSizes::logicalSize(const std::string &folder)
{
    std::uint64_t total = 0;
    DirectoryWalker::walk(folder, [&](const DirectoryWalker::Entry &entry) {
        if (entry.kind != DirectoryWalker::Kind::Other) {
            struct stat st;
            // A sparse file counts with its full length here, holes included.
            if (lstat(entry.path.c_str(), &st) == 0)
                total += static_cast<std::uint64_t>(st.st_size);
        }
        return DirectoryWalker::Action::Continue;
    });
    return total;
}

} // namespace Platform
