#pragma once
// The one dispatcher of the store's client actions: a dictionary of "X-OVLCLIENT-" fields,
// from a client-action response or a page script's bridge message, runs the first row of a
// fixed action/result/callback table. Only while online, and only for a sender (the
// response's or the sending page's address) on the store's hosts. Main thread.

#include "Client/MainWindow/VDURLWhitelist.hpp"
#include "Client/Server/VDResponseHeaders.hpp"

#include <functional>
#include <optional>
#include <string>

inline constexpr const char *VDXAPICallbackGameManagerAction = "VDGameManagerAction";
inline constexpr const char *VDXAPICallbackDebugLastOrder = "VDDebugLastOrder";

// Whether the headers carry this action and result and, with a callback, that callback too
// (an empty callback asks for the header to be present and empty). Never while offline.
bool VDXAPIHeadersMatch(const VDHeaderDict &headers, bool online, const std::string &action,
                        const std::string &result, const std::optional<std::string> &callback);

class VDClientActionDispatcher {
  public:
    // What the rows call; each may be left empty.
    struct Targets {
        std::function<void(const VDResponseHeaders &)> login;
        std::function<void()> logout;
        std::function<void(const VDResponseHeaders &)> update;
        std::function<void()> updateClouds;
        // My Games, no tag.
        std::function<void()> showMyGames;
        std::function<void(const std::string &parameter)> resumeLibraryAction;
        std::function<void(const std::string &url)> openStorePage;
        std::function<bool()> isOnline;
        std::function<std::string()> storeBase;
    };

    VDClientActionDispatcher(Targets targets, const VDURLWhitelist &whitelist);

    // Runs the matching row; answers its action name, or none when nothing ran.
    std::optional<std::string> parseResponseHeadersClientAction(const VDResponseHeaders &headers);

  private:
    Targets targets_;
    const VDURLWhitelist &whitelist_;
};
