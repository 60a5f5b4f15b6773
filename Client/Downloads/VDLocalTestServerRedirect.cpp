/*
 * Swaps a product's download address for one on the local server. The first call to redirect
 * fetches the list with client_; loaded stores it in table_, and pick then looks the product up.
 * Once table_ is set, later calls answer at once without a request. A failed read leaves table_
 * empty, so the given address is used and the next call fetches again.
 */
#include "Client/Downloads/VDLocalTestServerRedirect.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Net/URLComponents.hpp"
#include "Platform/Storage/PropertyList.hpp"

namespace Downloads {

VDLocalTestServerRedirect::VDLocalTestServerRedirect(std::string baseURL,
                                                     std::shared_ptr<Platform::HttpClient> client)
    : baseURL_(std::move(baseURL)), client_(std::move(client))
{
    if (!baseURL_.empty() && baseURL_.back() != '/')
        baseURL_ += '/';
}

std::string VDLocalTestServerRedirect::localURL(const std::string &baseURL, const std::string &entry)
{
    std::string url = baseURL;
    if (url.empty() || url.back() != '/')
        url += '/';
    url += "DMGs";
    std::size_t start = 0;
    // Each part between slashes is encoded on its own, so the slashes stay separators. Empty parts
    // are dropped: "/a//b.dmg" ends as "DMGs/a/b.dmg". After a trailing slash start equals the
    // size, where substr is still valid and gives an empty last part.
    while (start <= entry.size()) {
        const std::size_t slash = entry.find('/', start);
        const std::string component = entry.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!component.empty())
            url += "/" + Platform::URLComponents::percentEncode(component);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return url;
}

std::string VDLocalTestServerRedirect::pick(const std::string &url, const std::string &productID) const
{
    if (!table_)
        return url;
    const Platform::Value *entry = Platform::find(*table_, productID);
    if (!entry || entry->stringValue().empty())
        return url;
    VDLog(VDLogLevelDebug, "DLOperation: Downloading local version of PID: {}", VDOutside(productID));
    return localURL(baseURL_, entry->stringValue());
}

void VDLocalTestServerRedirect::redirect(const std::string &url, const std::string &productID,
                                         std::function<void(const std::string &url)> done)
{
    // Here done runs before redirect returns; otherwise it runs later, from the request's
    // completion.
    if (table_ || !client_) {
        done(pick(url, productID));
        return;
    }
    Platform::HttpRequest request(Platform::HttpMethod::Get, baseURL_ + "OVL-Local.plist");
    Platform::HttpTaskHandlers handlers;
    // Holds the object weakly, so a pending request does not keep it alive. If it is gone by then,
    // done still gets the original address and the caller is not left waiting.
    handlers.onComplete = [weak = weak_from_this(), url, productID,
                           done = std::move(done)](const Platform::HttpResult &result) {
        auto self = weak.lock();
        if (!self) {
            done(url);
            return;
        }
        self->loaded(result);
        done(self->pick(url, productID));
    };
    client_->start(request, std::move(handlers));
}

void VDLocalTestServerRedirect::loaded(const Platform::HttpResult &result)
{
    if (result.ok() && result.response.isSuccessStatus()) {
        const auto &body = result.response.body;
        auto parsed = Platform::PropertyList::parse(Platform::Data(body.begin(), body.end()));
        // Anything but a dictionary leaves table_ unset, which counts as a failed read.
        if (parsed && parsed->isDictionary())
            table_ = *parsed->dictionary();
    }
    if (!table_)
        VDLog(VDLogLevelError, "DLOperation: could not read {}OVL-Local.plist", baseURL_);
}

} // namespace Downloads
