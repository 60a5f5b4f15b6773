#include "Client/Library/VDArchiveFolderReader.hpp"

#include "Client/Games/VDGameArchiveBatch.hpp"
#include "Platform/Core/UsableProcessors.hpp"
#include "Platform/Core/UserMotion.hpp"

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

VDArchiveFolderItem readItem(const std::string &path, const std::string &passphrase)
{
    VDArchiveFolderItem item{fs::file_type::none, std::nullopt, VDGameFromArchive(path, passphrase)};
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        item.type = S_ISREG(info.st_mode)   ? fs::file_type::regular
                    : S_ISDIR(info.st_mode) ? fs::file_type::directory
                    : S_ISLNK(info.st_mode) ? fs::file_type::symlink
                                            : fs::file_type::unknown;
        item.modificationDate =
            Platform::Date{static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9};
    }
    return item;
}

} // namespace

std::vector<std::optional<VDArchiveFolderItem>>
VDReadArchiveFolderItems(const std::vector<std::string> &paths, std::stop_token stop)
{
    std::vector<std::optional<VDArchiveFolderItem>> slots(paths.size());
    const std::string passphrase = VDGameArchivePassphrase();
    VDShareOutArchiveItems(paths.size(), [&](std::size_t index) {
        // The readers leave the processors to a view the user is scrolling.
        Platform::UserMotion::pauseWhileYielding(stop);
        if (!stop.stop_requested())
            slots[index] = readItem(paths[index], passphrase);
    });
    return slots;
}

void VDShareOutArchiveItems(std::size_t count, const std::function<void(std::size_t)> &work, std::size_t threads)
{
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t index = next++; index < count; index = next++)
            work(index);
    };
    // Small folders are not worth a thread; large ones are shared out item by item.
    const std::size_t processors = threads ? threads : Platform::usableProcessors();
    const std::size_t workers = std::min<std::size_t>(processors, (count + 63) / 64);
    std::vector<std::jthread> pool;
    for (std::size_t i = 1; i < workers; ++i)
        pool.emplace_back(worker);
    worker();
    pool.clear();
}
