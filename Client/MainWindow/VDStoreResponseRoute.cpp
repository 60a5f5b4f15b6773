/*
 * Sorts a navigation response into one action, with a flag for syncing cookies. The MIME type is
 * checked first, then the host, and the frame matters only for ordinary content. Disk images and
 * client actions are therefore settled before the main-frame rule, and one from a foreign host is
 * refused instead of being opened in the browser.
 */
#include "Client/MainWindow/VDStoreResponseRoute.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Server/VDResponseHeaders.hpp"

namespace {

bool isMIME(const std::string &mimeType, const char *expected)
{
    return CStrings::caseInsensitiveCompare(mimeType, expected) == 0;
}

bool carriesClientActionType(const Platform::WebResponse &response)
{
    const auto headers = HTTPURLResponseExtended::allHeaderFieldsClean(response);
    if (!headers)
        return false;
    // Header names are ignored and the value must match exactly, case included, unlike the MIME
    // comparison above.
    for (const auto &[name, value] : headers->fields) {
        if (value == VDClientActionMIMEType)
            return true;
    }
    return false;
}

} // namespace

VDStoreResponseRoute VDStoreResponseRoute::forResponse(const Platform::WebResponse &response,
                                                       const VDURLWhitelist &whitelist)
{
    // Downloads and client actions act on the client, so only the store's own hosts may send
    // them, whatever frame they load in.
    if (isMIME(response.mimeType, VDDiskImageMIMEType)) {
        if (!whitelist.passes(response.url))
            return {VDStoreResponseAction::Refuse, false};
        return {VDStoreResponseAction::Download, true};
    }
    if (isMIME(response.mimeType, VDClientActionMIMEType)) {
        if (!whitelist.passes(response.url))
            return {VDStoreResponseAction::Refuse, false};
        if (!carriesClientActionType(response))
            return {VDStoreResponseAction::CancelSilently, true};
        return {VDStoreResponseAction::ClientAction, true};
    }
    if (response.isMainFrame) {
        // The response's own address decides only when no request address is recorded.
        const std::string &address = response.requestURL.empty() ? response.url : response.requestURL;
        if (!whitelist.passes(address))
            return {VDStoreResponseAction::OpenInBrowser, false};
    }
    // Subframes of ordinary content get here whatever their host, so a page on the store may embed
    // foreign frames.
    return {VDStoreResponseAction::Allow, true};
}
