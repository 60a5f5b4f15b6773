#include "Client/Games/VDPlatformFileBookmarks.hpp"

#include "Platform/Storage/Bookmark.hpp"

VDPlatformFileBookmarks::VDPlatformFileBookmarks(SearchFolder searchFolder)
    : searchFolder_(std::move(searchFolder))
{
}

Platform::Result<Platform::Data> VDPlatformFileBookmarks::bookmarkForPath(const std::string &path)
{
    Platform::Error error;
    auto bookmark = Platform::Bookmark::create(path, &error);
    if (!bookmark)
        return error;
    return bookmark->toData();
}

Platform::Result<VDBookmarkResolution> VDPlatformFileBookmarks::resolveBookmark(const Platform::Data &data)
{
    Platform::Error error;
    auto bookmark = Platform::Bookmark::fromData(data, &error);
    if (!bookmark)
        return error;
    // The item where it was is the common case: the search folder (itself a bookmark to
    // resolve) is asked for only when it is not.
    if (auto inPlace = bookmark->resolve(); inPlace && !inPlace->stale)
        return VDBookmarkResolution{inPlace->path, false};
    auto resolution = bookmark->resolve(searchFolder_ ? searchFolder_() : std::nullopt, &error);
    if (!resolution)
        return error;
    return VDBookmarkResolution{resolution->path, resolution->stale};
}
