#pragma once
// Who is signed in to the store in this run. The user signs in and out in the store's pages;
// the store's responses carry the account in "X-OVLCLIENT-" headers, which the main window
// and the library manager hand in here (cleaned, with the address they came from). Headers
// from any host but the store's are refused: another site could send them too.
// This is the display-free core of the account toolbar's controller; the toolbar plugs in
// through VDUserManagerDisplay. Main thread only.

#include "Client/Server/VDResponseHeaders.hpp"
#include "Client/Server/VDUserManagerDisplay.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/UI/ResourceImages.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char *VDUserLoginNotification = "VDUserLogin";
inline constexpr const char *VDUserLogoutNotification = "VDUserLogout";

class VDUserManager {
  public:
    struct Configuration {
        // Whether a response address is the store's; default: the endpoint table's hosts.
        std::function<bool(const std::string &url)> isStoreURL;
        // The crash reporter's user (id, base64 name); default: none set.
        std::function<void(const std::optional<std::string> &userID,
                           const std::optional<std::string> &name64)>
            setCrashReportUser;
        // The account toolbar; may be null.
        std::shared_ptr<VDUserManagerDisplay> display;
        // The wishlist sale check's timer.
        std::function<void()> startWishlistTimer;
        std::function<void()> cancelWishlistTimer;
        // Runs a script in the store's web view (the main window's); none: scripts are dropped.
        std::function<void(const std::string &script)> evaluateStoreScript;
    };

    VDUserManager();
    explicit VDUserManager(Configuration configuration);
    // Drops the wishlist timer and, when published, the shared reference.
    ~VDUserManager();
    VDUserManager(const VDUserManager &) = delete;
    VDUserManager &operator=(const VDUserManager &) = delete;

    // The published instance; none until its view has loaded (callers read none as signed out).
    static VDUserManager *sharedManager();
    // The view has loaded: publish this instance.
    void viewDidLoad();

    bool isLoggedIn() const { return userID_.has_value() && !userID_->empty(); }
    bool isSubscribed() const { return subscriber_; }
    const std::optional<std::string> &userID() const { return userID_; }
    const std::optional<std::string> &userName64() const { return userName64_; }
    const std::optional<std::string> &userAvatarURL() const { return userAvatarURL_; }
    bool hasWishlistTimer() const { return wishlistTimer_; }
    // The picture the avatar shows while nobody is signed in; read once at creation, empty
    // when the application's resources lack it.
    const Platform::ResourceImage &guestAvatar() const { return guestAvatar_; }

    // Signs out, then signs in the user the headers name. Headers from another host than the
    // store's change nothing.
    void loginWithResponseHeadersDict(const std::optional<VDResponseHeaders> &headers);
    // Refreshes the signed-in user when the headers name the same one; signs in when nobody is.
    void updateWithResponseHeadersDict(const std::optional<VDResponseHeaders> &headers);
    void logout();

    void setStoreScriptEvaluator(std::function<void(const std::string &script)> evaluate)
    {
        configuration_.evaluateStoreScript = std::move(evaluate);
    }
    // Opens the store's review page of the product in a "Review" window of the store view.
    void reviewForGame(const std::string &productID);

    // The toolbar's teardown clears it while the network's notifications may read it on
    // the thread that noticed.
    void setDisplay(std::shared_ptr<VDUserManagerDisplay> display);
    std::shared_ptr<VDUserManagerDisplay> display() const;

    // The readings of header texts: leading integer, leading decimal number, and boolean
    // (true when the first character after white space, a sign and leading zeros is
    // Y, y, T, t or 1 to 9).
    static std::int64_t integerValue(const std::optional<std::string> &text);
    static double doubleValue(const std::optional<std::string> &text);
    static bool boolValue(const std::optional<std::string> &text);

  private:
    bool acceptable(const VDResponseHeaders &headers) const;
    void applyAccountHeaders(const VDResponseHeaders &headers, const std::string &uid);

    Configuration configuration_;
    mutable std::mutex displayMutex_;
    std::optional<std::string> userID_;
    std::optional<std::string> userName64_;
    std::optional<std::string> userAvatarURL_;
    bool subscriber_ = false;
    Platform::ResourceImage guestAvatar_;
    bool wishlistTimer_ = false;
    bool published_ = false;
    // Guards the main-thread steps the network notices queue.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Platform::ScopedObserver offlineObserver_;
    Platform::ScopedObserver onlineObserver_;
};
