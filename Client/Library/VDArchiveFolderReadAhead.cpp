#include "Client/Library/VDArchiveFolderReadAhead.hpp"

#include "Client/Games/VDGameArchiveBatch.hpp"
#include "Platform/Core/UsableProcessors.hpp"

#include <algorithm>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

VDArchiveFolderReadAhead::VDArchiveFolderReadAhead(std::string folder, std::optional<std::string> pack)
    : folder_(std::move(folder)), packPath_(std::move(pack)), worker_([this] { read(); })
{
}

VDArchiveFolderReadAhead::~VDArchiveFolderReadAhead()
{
    stop_ = true;
    wait();
}

void VDArchiveFolderReadAhead::read()
{
    // Behind the launch's own work; the pool below inherits the lower priority.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::vector<std::string> paths;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.')
            paths.push_back(it->path().string());
    }
    std::vector<std::optional<Entry>> slots(paths.size());
    if (packPath_)
        packUse_ = std::make_shared<VDArchivePackUse>(Platform::FolderPack::open(*packPath_, folder_));
    // Half of the processors we may run on: the launch goes on beside the reading.
    const std::size_t processors = Platform::usableProcessors();
    const std::string passphrase = VDGameArchivePassphrase();
    VDShareOutArchiveItems(paths.size(), [&](std::size_t index) {
        if (stop_)
            return;
        // Noted before reading: a file replaced meanwhile then no longer matches.
        const auto identity = Platform::FileIdentity::ofPath(paths[index]);
        if (!identity || !identity->isRegularFile())
            return;
        std::shared_ptr<VDGame> game;
        const auto packed =
            packUse_ ? packUse_->pack->bytesFor(fs::path(paths[index]).filename().native(), *identity) : std::nullopt;
        game = packed ? VDGameFromCurrentArchiveBytes(paths[index], VDBytesOf(*packed), passphrase)
                      : VDGameFromCurrentArchive(paths[index], passphrase);
        if (!game)
            return;
        slots[index] =
            Entry{*identity, {fs::file_type::regular, VDModificationDateOf(*identity), std::move(game)}, bool(packed)};
    }, std::max<std::size_t>(1, processors / 2));
    for (std::size_t index = 0; index < paths.size(); ++index)
        if (slots[index])
            entries_.emplace(std::move(paths[index]), std::move(*slots[index]));
}

void VDArchiveFolderReadAhead::wait()
{
    if (worker_.joinable())
        worker_.join();
}

std::vector<std::optional<VDArchiveFolderItem>> VDArchiveFolderReadAhead::take(const std::vector<std::string> &paths)
{
    // What is not read yet is read by the load, with every processor.
    stop_ = true;
    wait();
    std::vector<std::optional<VDArchiveFolderItem>> items(paths.size());
    // Each file is looked at again now, on every processor: ten thousand of them take the
    // main thread tens of milliseconds. Paths are distinct, so each entry has one taker.
    std::atomic<std::size_t> packed{0};
    VDShareOutArchiveItems(paths.size(), [&](std::size_t index) {
        const auto found = entries_.find(paths[index]);
        if (found != entries_.end() && Platform::FileIdentity::ofPath(paths[index]) == found->second.identity) {
            items[index] = std::move(found->second.item);
            packed += found->second.packed;
        }
    });
    entries_.clear();
    if (packUse_)
        packUse_->served = packed.load();
    return items;
}
