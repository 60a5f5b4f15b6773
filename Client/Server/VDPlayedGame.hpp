#pragma once
// What the session and the launch report need to know of a game record, as plain values,
// until the game record is wired in (the library manager fills it from the record).

#include <string>

struct VDPlayedGame {
    std::string productID;
    std::string bundleID;
    std::string localCloudLinkedProductID;
    bool isDemoReady = false;
    bool isGameReady = false;
    // App type "S" or "O": a key for another game service, no download.
    bool isStaticNoDownloadExternalServiceAppType = false;
    bool isTaggedWithLocal = false;
    bool isLinkedLocal = false;
};
