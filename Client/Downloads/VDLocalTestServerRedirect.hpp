#pragma once
// The developers' own download server on their network: with the switch VDDebugLocalTestServer
// on, a game that the server's "OVL-Local.plist" lists (product ID -> file) downloads from the
// server's "DMGs" folder instead of the store's servers. The list is read once per process; a
// failed read is tried again at the next download.

#include "Platform/Core/Value.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {
class HttpClient;
struct HttpResult;
}

namespace Downloads {

// The developers' server on the office network.
inline constexpr const char *VDLocalTestServerBaseURL = "http://10.0.1.10/";

class VDLocalTestServerRedirect : public std::enable_shared_from_this<VDLocalTestServerRedirect> {
  public:
    VDLocalTestServerRedirect(std::string baseURL, std::shared_ptr<Platform::HttpClient> client);

    // Main thread; done gets the address to download from (the given one when the list has no
    // entry for the product, or cannot be read).
    void redirect(const std::string &url, const std::string &productID,
                  std::function<void(const std::string &url)> done);

    // The address of a listed file below the server's "DMGs" folder.
    static std::string localURL(const std::string &baseURL, const std::string &entry);

  private:
    std::string pick(const std::string &url, const std::string &productID) const;
    void loaded(const Platform::HttpResult &result);

    std::string baseURL_;
    std::shared_ptr<Platform::HttpClient> client_;
    std::optional<Platform::Dictionary> table_;
};

} // namespace Downloads
