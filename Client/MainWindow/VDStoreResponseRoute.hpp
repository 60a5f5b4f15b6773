#pragma once
// What the store web view does with a navigation response, by MIME type, the host it came
// from and the frame it is for. Display-free, so every case can be checked as a table.

#include "Client/MainWindow/VDURLWhitelist.hpp"
#include "Platform/Web/WebResponse.hpp"

inline constexpr const char *VDDiskImageMIMEType = "application/x-apple-diskimage";
inline constexpr const char *VDClientActionMIMEType = "application/x-ovlclient-api";

enum class VDStoreResponseAction {
    Allow,          // shown as usual
    Download,       // a game's disk image: the headers go to the library manager, no page
    ClientAction,   // client-action headers go to the dispatcher, no page
    OpenInBrowser,  // a top-level page off the store's hosts: cancelled, opened in the browser
    Refuse,         // cancelled and logged: a download or client action from a foreign host
    CancelSilently, // a client-action answer without the client-action headers
};

struct VDStoreResponseRoute {
    VDStoreResponseAction action = VDStoreResponseAction::Allow;
    // The web view's cookies are copied to the client's jar afterwards.
    bool syncCookies = false;

    static VDStoreResponseRoute forResponse(const Platform::WebResponse &response,
                                            const VDURLWhitelist &whitelist);
};
