/*
 * Builds a new pack from the visible names of a folder. The names are listed first, then taken one
 * at a time: the file's present identity is looked up, and its bytes come from the old pack if
 * that still holds them under this identity, else from the file. Everything gathered goes through
 * one writer, and nothing counts until its commit() at the end, so an early return before that
 * gives up the whole run.
 */
#include "Client/Library/VDArchiveFolderPackWriter.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/Core/UserMotion.hpp"
#include "Platform/Storage/StandardFolders.hpp"

#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Records are a few kilobytes; anything far larger is no record and is not worth packing.
constexpr off_t largestPackedFile = 1 << 20;

// The file's bytes and the identity they are of: the same before the reading and after it.
std::optional<std::pair<std::string, Platform::FileIdentity>> readWhole(const std::string &path)
{
    // O_NOFOLLOW refuses a link that took the file's place since it was looked at, and O_NONBLOCK
    // keeps the open from hanging on a FIFO; fstat then turns away whatever is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::pair<std::string, Platform::FileIdentity>> read;
    struct stat before {}, after {};
    if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_size <= largestPackedFile) {
        std::string bytes(static_cast<std::size_t>(before.st_size), '\0');
        std::size_t got = 0;
        // n starts at 1 only to enter the loop. A read of 0 (the file shrank) or -1 ends it with
        // `got` too small, and the file is skipped; an empty file never enters it and is accepted
        // with no bytes.
        for (ssize_t n = 1; got < bytes.size() && n > 0; got += n > 0 ? std::size_t(n) : 0)
            n = ::read(fd, bytes.data() + got, bytes.size() - got);
        const auto identity = Platform::FileIdentity::of(before);
        if (got == bytes.size() && ::fstat(fd, &after) == 0 && Platform::FileIdentity::of(after) == identity)
            read.emplace(std::move(bytes), identity);
    }
    ::close(fd);
    return read;
}

} // namespace

std::string VDProductsPackFile()
{
    return (Platform::StandardFolders::cacheHome() / "orvelle" / "Products.pack").string();
}

void VDWriteArchiveFolderPack(const std::string &folder, const std::string &pack,
                              std::shared_ptr<const Platform::FolderPack> old, std::chrono::seconds racyWindow,
                              std::stop_token stop)
{
    // Behind the work the user waits for, as the launch's read-ahead: at the lowest priority a
    // busy window starves it for longer than many sessions last.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    if (!Platform::StandardFolders::createFolderTree(fs::path(pack).parent_path(), 0700))
        return;
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.')
            names.push_back(std::move(name));
    }
    // A listing that broke off would make a pack lacking files, so none is written.
    if (error)
        return;
    Platform::FolderPack::Writer writer(pack, folder, racyWindow);
    std::size_t packed = 0;
    for (const auto &name : names) {
        Platform::UserMotion::pauseWhileYielding(stop);
        if (stop.stop_requested())
            return;
        const std::string path = (fs::path(folder) / name).string();
        const auto identity = Platform::FileIdentity::ofPath(path);
        if (!identity || !identity->isRegularFile())
            continue;
        if (const auto kept = old ? old->bytesFor(name, *identity) : std::nullopt) {
            packed += writer.add(name, *identity, *kept);
        } else if (const auto read = readWhole(path)) {
            // The identity taken while reading is stored, not the one above: the file may have
            // been replaced between the two, and bytes and identity must belong together.
            packed += writer.add(name, read->second, read->first);
        }
    }
    // The count packed can be below the number of names, since folders, links and unreadable files
    // are listed but not packed.
    if (const auto committed = writer.commit(); !committed)
        VDLog(VDLogLevelWarning, "The library's pack was not written: {}", committed.error().localizedDescription());
    else
        VDLog(VDLogLevelInfo, "Packed {} of the library's {} files", packed, names.size());
}
