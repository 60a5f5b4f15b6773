/*
 * Runs one HTTP request at a time to its end on the calling thread and hands back status, error
 * and body together. Both request kinds share the handler that refuses a 404, and a ranged GET
 * adds handlers that collect the body under a limit. The serializer decides by URL whether a HEAD
 * gets the agent header. Callers test a result with failed() first, then use statusError() when no
 * transport error is set.
 */
#include "Client/Downloads/VDDownloadTransport.hpp"

#include "Client/Downloads/DownloadURL.hpp"
#include "Platform/Net/HttpError.hpp"

#include <algorithm>

namespace Downloads {

VDDownloadRequestSerializer::VDDownloadRequestSerializer(std::string storeDomain, UserAgentSetter setUserAgentHeader)
    : storeDomain_(std::move(storeDomain)), setUserAgentHeader_(std::move(setUserAgentHeader))
{
    // Lowered once here because the host is later compared exactly. The unsigned char parameter
    // keeps tolower defined for bytes above 127.
    std::transform(storeDomain_.begin(), storeDomain_.end(), storeDomain_.begin(),
                   [](unsigned char c) { return std::tolower(c); });
}

bool VDDownloadRequestSerializer::isStoreDownloadLocation(const std::string &url) const
{
    // Without "://" the whole string becomes the scheme, so "host/dl/a" is refused below.
    std::string scheme = url.substr(0, url.find("://"));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https")
        return false;
    DownloadURL parsed(url);
    // An empty domain matches nothing, not even a URL with an empty host. rfind from position 0
    // tests the prefix only: "/dl/a" passes, "/x/dl/a" does not.
    return !storeDomain_.empty() && parsed.host() == storeDomain_ && parsed.path().rfind("/dl/", 0) == 0;
}

void VDDownloadRequestSerializer::serialize(Platform::HttpRequest &request) const
{
    if (setUserAgentHeader_ && isStoreDownloadLocation(request.url))
        setUserAgentHeader_(request);
}

VDDownloadTransport::VDDownloadTransport(std::shared_ptr<Platform::HttpClient> client,
                                         VDDownloadRequestSerializer serializer)
    : client_(std::move(client)), serializer_(std::move(serializer))
{
}

namespace {

Platform::HttpTaskHandlers refusing404()
{
    Platform::HttpTaskHandlers handlers;
    handlers.onResponse = [](const Platform::HttpResponse &response) { return response.statusCode != 404; };
    return handlers;
}

} // namespace

Platform::HttpResult VDDownloadTransport::head(const std::string &url)
{
    Platform::HttpRequest request(Platform::HttpMethod::Head, url);
    request.idleTimeout = requestTimeout;
    serializer_.serialize(request);
    return client_->performSync(request, refusing404());
}

Platform::HttpResult VDDownloadTransport::getRange(const std::string &url, std::uint64_t first,
                                                   std::uint64_t length, std::uint64_t bodyLimit,
                                                   std::function<void(std::int64_t)> onProgress,
                                                   std::string buffer)
{
    Platform::HttpRequest request(Platform::HttpMethod::Get, url);
    request.idleTimeout = requestTimeout;
    request.range = Platform::ByteRange::ofLength(first, length);
    // A chunk is read in a few large pieces rather than many small ones.
    request.receiveBufferBytes = static_cast<long>(std::min<std::uint64_t>(length, 512 << 10));
    buffer.clear();
    // Shared with the data handler, which is copied into a std::function and fills this same
    // string.
    auto body = std::make_shared<std::string>(std::move(buffer));
    auto overflowed = std::make_shared<bool>(false);
    // Capped by bodyLimit, so a huge length cannot reserve more than may be kept.
    body->reserve(std::min<std::uint64_t>(length, bodyLimit));
    Platform::HttpTaskHandlers handlers = refusing404();
    handlers.onData = [body, overflowed, bodyLimit](std::string_view bytes) {
        if (body->size() + bytes.size() > bodyLimit) {
            // With a limit of 100, 90 bytes held and 20 arriving, 11 are added, giving 101. A
            // further call would add 0, so the subtraction never wraps.
            body->append(bytes.substr(0, bodyLimit + 1 - body->size()));
            *overflowed = true;
            return false;
        }
        body->append(bytes);
        return true;
    };
    if (onProgress)
        handlers.onProgress = [onProgress](std::int64_t received, std::int64_t) { onProgress(received); };
    Platform::HttpResult result = client_->performSync(request, std::move(handlers));
    result.response.body = std::move(*body);
    result.response.bytesReceived = result.response.body.size();
    // Stopping at the limit is not reported as an error, so failed() judges by status alone and
    // the caller must check the body's size.
    if (*overflowed)
        result.error.reset();
    return result;
}

std::size_t VDDownloadTransport::countOfDataTasksBasedOnURL(const std::string &url) const
{
    return client_->countTasks(url);
}

void VDDownloadTransport::cancelAllDataTasksBasedOnURL(const std::string &url)
{
    client_->cancelTasks(url);
}

Platform::Error VDDownloadTransport::statusError(const Platform::HttpResponse &response)
{
    Platform::Error error = Platform::httpError(
        -1011, response.url, "Request failed: status " + std::to_string(response.statusCode));
    // Kept as a number so that callers need not parse the message.
    error.userInfo["StatusCode"] = Platform::Value(static_cast<long>(response.statusCode));
    return error;
}

bool VDDownloadTransport::failed(const Platform::HttpResult &result)
{
    return result.error.has_value() || !result.response.isSuccessStatus();
}

} // namespace Downloads
