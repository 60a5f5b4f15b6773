#pragma once
// Game bookmarks over the platform's file identities (path + device and inode). A moved
// item is looked for under the search folder (the install folder), the only place a game
// application can move to without the client.

#include "Client/Games/VDFileBookmarks.hpp"

#include <functional>
#include <optional>

class VDPlatformFileBookmarks : public VDFileBookmarks {
public:
    using SearchFolder = std::function<std::optional<std::string>()>;
    explicit VDPlatformFileBookmarks(SearchFolder searchFolder = {});

    Platform::Result<Platform::Data> bookmarkForPath(const std::string &path) override;
    Platform::Result<VDBookmarkResolution> resolveBookmark(const Platform::Data &bookmark) override;

private:
    SearchFolder searchFolder_;
};
