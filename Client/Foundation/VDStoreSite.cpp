/*
 * Holds the store's site name and web base under one mutex, which is not recursive, and derives
 * the download address from the base.
 */
#include "Client/Foundation/VDStoreSite.hpp"

#include <mutex>

namespace {

std::mutex mutex;
std::string siteName = VDStoreDefaultSiteName;
std::string webBase = VDStoreDefaultWebBase;

} // namespace

std::string VDStoreSiteName()
{
    std::lock_guard lock(mutex);
    return siteName;
}

std::string VDStoreWebBase()
{
    std::lock_guard lock(mutex);
    return webBase;
}

std::string VDStoreClientDownloadAddress()
{
    std::string base = VDStoreWebBase();
    // Adds the slash only where it is missing; an empty base gives "/download".
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + "download";
}

void VDSetStoreSite(const std::string &newSiteName, const std::string &newWebBase)
{
    std::lock_guard lock(mutex);
    siteName = newSiteName;
    webBase = newWebBase;
}
