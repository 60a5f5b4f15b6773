/*
 * Holds the installed set of services behind a mutex and supplies the fallbacks for members left
 * empty. Callers take a snapshot with current() and ask it; install() swaps in a whole new set and
 * never alters the old one.
 */
#include "Client/Games/VDGameServices.hpp"

#include "Client/Foundation/Encryption.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDKeptGamePictures.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/UI/ImageDownloader.hpp"
#include "Platform/UI/ResourceImages.hpp"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex servicesMutex;
std::shared_ptr<const VDGameServices> installed = std::make_shared<VDGameServices>();

std::string randomUUID()
{
    auto bytes = Encryption::randomDataWithLength(16).value_or(Platform::Data(16, 0));
    // Sets version 4 and the variant bits of a random UUID: 0xAB in byte 6 becomes 0x4B, 0xFF in
    // byte 8 becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = Encryption::hexString(bytes);
    return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4), hex.substr(16, 4),
                       hex.substr(20));
}

} // namespace

std::shared_ptr<const VDGameServices> VDGameServices::current()
{
    // The lock covers just the copying of the pointer; the copy keeps its set alive even if
    // install() replaces it meanwhile.
    std::lock_guard lock(servicesMutex);
    return installed;
}

void VDGameServices::install(VDGameServices services)
{
    auto next = std::make_shared<const VDGameServices>(std::move(services));
    std::lock_guard lock(servicesMutex);
    installed = std::move(next);
}

std::string VDGameServices::newGUID() const
{
    // An empty answer counts as none and falls through to the random UUID.
    if (generateGUID) {
        if (auto guid = generateGUID(); !guid.empty())
            return guid;
    }
    return randomUUID();
}

std::string VDGameServices::localized(const std::string &table, const std::string &key) const
{
    // An empty text also yields the key, so a missing translation shows up as its key.
    if (localizedString) {
        if (auto text = localizedString(table, key); !text.empty())
            return text;
    }
    return key;
}

std::optional<std::string> VDGameServices::userID() const
{
    return signedInUserID ? signedInUserID() : std::nullopt;
}

VDArchiveManager &VDGameServices::archives() const
{
    return archiveManager ? *archiveManager : VDArchiveManager::sharedManager();
}

Platform::ImageDownloader &VDGameServices::images() const
{
    return imageDownloader ? *imageDownloader : Platform::ImageDownloader::defaultInstance();
}

VDKeptGamePictures &VDGameServices::pictures() const
{
    // Never destroyed: records may let go of their pictures until the process ends.
    static auto *shared = new VDKeptGamePictures;
    return keptPictures ? *keptPictures : *shared;
}

bool VDGameServices::hasRetinaScreen() const
{
    // An installed function wins and is called on whatever thread asks.
    if (screenScale)
        return screenScale() >= 2;
    // The display may only be asked on the main thread; elsewhere the last answer serves.
    static std::atomic<int> lastScale{1};
    if (Platform::MainQueue::isMainThread())
        lastScale = Platform::ResourceImages::displayScale();
    return lastScale.load() >= 2;
}
