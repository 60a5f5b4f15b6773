#pragma once
// The store's web site as the helper uses it: the two origins its pages may come from, and
// addresses on it (the news feed, the report addresses, promotion images).

#include <optional>
#include <string>
#include <vector>

class OVLStoreSite {
  public:
    // From an address such as "http://Store.example:8080/": http or https with a host.
    static std::optional<OVLStoreSite> fromAddress(const std::string &address);

    // "http://" and "https://" plus the host (and the port when the address has one),
    // lower case.
    std::vector<std::string> acceptedOrigins() const;

    // The address of a path of the site, in the address's own scheme. Only a path that
    // begins with one "/" and holds no backslash or control character qualifies, and the
    // built address must still name the site's host and port.
    std::optional<std::string> urlForPath(const std::string &path) const;
    // The same over https, whatever the address's scheme, but for a site on this machine
    // (the stand-in store), which keeps its own.
    std::optional<std::string> secureUrlForPath(const std::string &path) const;

    const std::string &scheme() const { return scheme_; }
    const std::string &authority() const { return authority_; }

    // A path fit to hand to the main application as a store page: the rule above.
    static bool isSitePath(const std::string &path);

  private:
    OVLStoreSite(std::string scheme, std::string authority)
        : scheme_(std::move(scheme)), authority_(std::move(authority))
    {
    }

    bool isOnThisMachine() const;

    std::string scheme_;
    std::string authority_; // host[:port], lower case
};

// Addresses of the store's news: the feed and the four report pages.
struct OVLNewsAddresses {
    std::string feed;
    std::string newsDisabled;
    std::string newsClosed;
    std::string promoDisabled;
    std::string promoAction;

    static OVLNewsAddresses forSite(const OVLStoreSite &site);
};
