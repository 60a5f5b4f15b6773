#pragma once
// What game records need of file identity bookmarks: make one for a path, resolve one back
// to a path (stale when the file was found under another path). The platform's bookmark
// facility is wired in behind this interface at start-up.

#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <string>

struct VDBookmarkResolution {
    std::string path;
    bool isStale = false;
};

class VDFileBookmarks {
public:
    virtual ~VDFileBookmarks() = default;
    virtual Platform::Result<Platform::Data> bookmarkForPath(const std::string &path) = 0;
    virtual Platform::Result<VDBookmarkResolution> resolveBookmark(const Platform::Data &bookmark) = 0;
};
