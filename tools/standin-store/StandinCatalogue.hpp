#pragma once
// The stand-in store's catalogue of pages, one for the tests and the demo: the home page with
// box-shot tiles, product pages ("Get the demo", and "Buy" when signed in) answering with
// disk-image downloads, sign-in and sign-out pages that tell the client through the page
// bridge, the client-action page "xapi.php" (the launch answer and every client action),
// the apply-purchase page, the host whitelist method, and a page that posts the bridge's odd
// cases. A second store (another loopback address) plays a foreign site.
// Every request is in the store's log, with its "User-Agent" and "VDSidebarCoordinates".

#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace OrvelleStandin {

inline constexpr const char *kSignInCookie = "BinkC";

struct CatalogueProduct {
    std::string productID;
    std::string title;
    std::string orderID = "9001";
};

class StandinCatalogue {
  public:
    StandinCatalogue(StandinStore &store, XmlRpcEndpoint &endpoint);
    ~StandinCatalogue();
    StandinCatalogue(const StandinCatalogue &) = delete;
    StandinCatalogue &operator=(const StandinCatalogue &) = delete;

    void addProduct(CatalogueProduct product);

    // The launch answer's "X-OVLCLIENT-RESULT" ("1" by default).
    void setLaunchResult(std::string result);
    // The next n launch requests drop their connection, or answer only after a delay.
    void failLaunches(int count);
    void delayLaunches(int count, double seconds);

    // The whitelist method's records: each a "prefix" (none: a record without one).
    void setWhitelist(std::vector<std::optional<std::string>> prefixes);

    // The user signed in through this store's cookie, if any.
    std::optional<std::string> signedInUser() const;
    static std::string userID(const std::string &name) { return std::to_string(1000 + name.size()); }

    // A foreign site on another store: a page, a page posting a client action through the
    // bridge, a disk image, a client-action answer and a frame's content.
    static void serveForeignSite(StandinStore &foreign);

  private:
    std::optional<CatalogueProduct> productWithID(const std::string &productID) const;
    StandinResponse home(const StandinRequest &request) const;
    StandinResponse product(const StandinRequest &request) const;
    StandinResponse diskImage(const StandinRequest &request, bool purchase) const;
    StandinResponse clientAction(const StandinRequest &request);
    StandinResponse signIn(const StandinRequest &request);
    StandinResponse signOut(const StandinRequest &request);
    std::optional<std::string> userOf(const StandinRequest &request) const;
    std::vector<std::pair<std::string, std::string>>
    userHeaders(const std::optional<std::string> &user) const;
    std::string signInMessage(const std::string &name) const;

    StandinStore &store_;
    XmlRpcEndpoint &endpoint_;
    mutable std::mutex mutex_;
    std::vector<CatalogueProduct> products_;
    std::string launchResult_ = "1";
    int failLaunches_ = 0;
    int delayLaunches_ = 0;
    double delaySeconds_ = 0;
    std::map<std::string, std::string> sessions_; // cookie value -> user name
    std::optional<std::string> lastSignedIn_;
};

} // namespace OrvelleStandin
