#pragma once
// The HTTP side of the download files: HEAD and ranged GET requests that a worker thread
// runs to their end, count and cancel of the requests of one URL. A 404 is refused as soon
// as its header arrives, so no error page is received. Only the file HEAD requests to the
// store's download location ("/dl/" on the store's own host) carry the long user agent.

#include "Platform/Net/HttpClient.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Downloads {

class VDDownloadRequestSerializer {
  public:
    // storeDomain: the store's host name; setUserAgentHeader: puts the current long agent
    // into a request as its "User-Agent" (the application's VDSetUserAgentHeader).
    using UserAgentSetter = std::function<void(Platform::HttpRequest &request)>;
    VDDownloadRequestSerializer(std::string storeDomain, UserAgentSetter setUserAgentHeader);

    // True only for an http(s) URL whose host is the store's domain and whose path begins
    // with "/dl/"; the agent identifies the machine, so it goes nowhere else.
    bool isStoreDownloadLocation(const std::string &url) const;
    void serialize(Platform::HttpRequest &request) const;

  private:
    std::string storeDomain_;
    UserAgentSetter setUserAgentHeader_;
};

class VDDownloadTransport {
  public:
    static constexpr double requestTimeout = 30;

    VDDownloadTransport(std::shared_ptr<Platform::HttpClient> client, VDDownloadRequestSerializer serializer);

    // Worker threads only: each returns when the request has ended.
    Platform::HttpResult head(const std::string &url);
    // A ranged GET. At most bodyLimit bytes are kept; a body that runs past it is cut at
    // bodyLimit + 1 bytes, which no check accepts, instead of growing without bound. The body
    // is received into `buffer` (emptied first), so a buffer used before can serve again.
    Platform::HttpResult getRange(const std::string &url, std::uint64_t first, std::uint64_t length,
                                  std::uint64_t bodyLimit,
                                  std::function<void(std::int64_t received)> onProgress = {},
                                  std::string buffer = {});

    std::size_t countOfDataTasksBasedOnURL(const std::string &url) const;
    void cancelAllDataTasksBasedOnURL(const std::string &url);

    const VDDownloadRequestSerializer &serializer() const { return serializer_; }

    // A request that failed with no transport error but a status outside 200-299.
    static Platform::Error statusError(const Platform::HttpResponse &response);
    // A failure: a transport error, a cancel (a refused 404 included) or a bad status.
    static bool failed(const Platform::HttpResult &result);

  private:
    std::shared_ptr<Platform::HttpClient> client_;
    VDDownloadRequestSerializer serializer_;
};

} // namespace Downloads
