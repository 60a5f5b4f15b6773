/*
 * Turns archive files into decoded games, from a pack where it holds the file's current bytes and
 * from the file otherwise. A batch sizes its result first, then shares the indexes out over
 * threads that each fill their own slots, so the order of the paths survives without a lock. The
 * state the threads share is the atomic index counter, the pack and its atomic count of served
 * files.
 */
#include "Client/Library/VDArchiveFolderReader.hpp"

#include "Client/Games/VDGameArchiveBatch.hpp"
#include "Platform/Core/UsableProcessors.hpp"
#include "Platform/Core/UserMotion.hpp"

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

VDArchiveFolderItem VDReadArchiveFolderItem(const std::string &path, const std::string &passphrase,
                                            VDArchivePackUse *pack)
{
    // Looked at before it is read: a file replaced meanwhile is then read as it is now.
    const auto identity = Platform::FileIdentity::ofPath(path);
    if (pack && identity && identity->isRegularFile())
        if (const auto bytes = pack->pack->bytesFor(fs::path(path).filename().native(), *identity)) {
            // Counted before decoding, so a record that the pack held but that fails to decode
            // still counts as served.
            ++pack->served;
            return {fs::file_type::regular, VDModificationDateOf(*identity),
                    VDGameFromArchiveBytes(path, VDBytesOf(*bytes), passphrase)};
        }
    // Where no identity could be had, the type stays none and the date empty, while `game` carries
    // whatever the reading gave.
    VDArchiveFolderItem item{fs::file_type::none, std::nullopt, VDGameFromArchive(path, passphrase)};
    if (identity) {
        const auto mode = identity->mode;
        item.type = S_ISREG(mode)   ? fs::file_type::regular
                    : S_ISDIR(mode) ? fs::file_type::directory
                    : S_ISLNK(mode) ? fs::file_type::symlink
                                    : fs::file_type::unknown;
        item.modificationDate = VDModificationDateOf(*identity);
    }
    return item;
}

std::span<const std::uint8_t> VDBytesOf(std::string_view bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()};
}

Platform::Date VDModificationDateOf(const Platform::FileIdentity &identity)
{
    // 10 seconds and 500000000 nanoseconds give 10.5. For present-day times a double resolves only
    // about a quarter of a microsecond, so compare identities, not these dates, to detect a
    // change.
    return Platform::Date{static_cast<double>(identity.modifiedSeconds) + identity.modifiedNanoseconds / 1e9};
}

std::vector<std::optional<VDArchiveFolderItem>>
VDReadArchiveFolderItems(const std::vector<std::string> &paths, std::stop_token stop, VDArchivePackUse *pack)
{
    std::vector<std::optional<VDArchiveFolderItem>> slots(paths.size());
    const std::string passphrase = VDGameArchivePassphrase();
    VDShareOutArchiveItems(paths.size(), [&](std::size_t index) {
        // The readers leave the processors to a view the user is scrolling.
        Platform::UserMotion::pauseWhileYielding(stop);
        // Asked after the pause, as the stop may arrive during it; the remaining indexes then run
        // through quickly and leave their slots empty.
        if (!stop.stop_requested())
            slots[index] = VDReadArchiveFolderItem(paths[index], passphrase, pack);
    });
    return slots;
}

void VDShareOutArchiveItems(std::size_t count, const std::function<void(std::size_t)> &work, std::size_t threads)
{
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // The atomic increment hands each index to one thread; a thread ends at the first index
        // not below count.
        for (std::size_t index = next++; index < count; index = next++)
            work(index);
    };
    // Small folders are not worth a thread; large ones are shared out item by item.
    const std::size_t processors = threads ? threads : Platform::usableProcessors();
    // One worker per 64 items begun, capped by the processors: 64 items stay on the calling
    // thread, 65 take two workers, and 1000 take 16 where there are that many processors.
    const std::size_t workers = std::min<std::size_t>(processors, (count + 63) / 64);
    std::vector<std::jthread> pool;
    for (std::size_t i = 1; i < workers; ++i)
        pool.emplace_back(worker);
    worker();
    // Clearing the pool joins its threads, so every work(index) has returned before the caller
    // looks at the results.
    pool.clear();
}
