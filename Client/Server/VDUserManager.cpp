/*
 * Turns the account headers of store responses into the signed-in state and passes that state on
 * to the toolbar, the crash reporter and the observers of the login and logout notifications.
 * Headers go through the address check first, then login or update decides whether the account
 * changes, and one shared step applies the values. A login runs a complete logout before it, so
 * the wishlist timer and the old account's values do not carry over. The display is reached
 * through a locked copy of its pointer, because it may be cleared at any time.
 */
#include "Client/Server/VDUserManager.hpp"

#include "Client/Foundation/NSImageEx.hpp"
#include "Client/Foundation/NSNotificationCenterEx.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDStorePageScripts.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <cctype>
#include <cstdlib>

namespace {

// Not an owner: the destructor takes the pointer back, so that sharedManager() does not hand out a
// dead instance.
VDUserManager *published = nullptr;

const char *const uidHeader = "X-OVLCLIENT-UID";

} // namespace

VDUserManager::VDUserManager() : VDUserManager(Configuration{}) {}

VDUserManager::VDUserManager(Configuration configuration)
    : configuration_(std::move(configuration)),
      guestAvatar_(NSImageEx::resourceImageNamed("tb_avatar_missing"))
{
    // The endpoints are looked up at each check, not once here, so a later change of the current
    // ones is followed.
    if (!configuration_.isStoreURL)
        configuration_.isStoreURL = [](const std::string &url) {
            return VDEndpoints::current()->isStoreURL(url);
        };
    auto &centre = Platform::NotificationCenter::defaultCenter();
    // The network notices come on the thread that noticed; the display is a window's part,
    // so it is reached (and its last reference let go) on the main thread only.
    const auto onMain = [this](void (VDUserManagerDisplay::*step)()) {
        // The job may run after this manager is gone, so `this` is used only once the flag has
        // been found alive. Destruction on the main thread cannot fall between that check and the
        // call.
        return [this, step, weak = std::weak_ptr<bool>(alive_)](const Platform::Notification &) {
            Platform::MainQueue::async([this, step, weak] {
                if (auto alive = weak.lock(); alive && *alive)
                    if (auto shown = display())
                        ((*shown).*step)();
            });
        };
    };
    offlineObserver_ = Platform::ScopedObserver(
        centre, centre.addObserver(VDXMLRPCClientOfflineNotification,
                                   onMain(&VDUserManagerDisplay::clientWentOffline)));
    onlineObserver_ = Platform::ScopedObserver(
        centre, centre.addObserver(VDXMLRPCClientOnlineNotification,
                                   onMain(&VDUserManagerDisplay::clientWentOnline)));
}

// Returns a copy of the pointer, so the caller uses the display without holding the lock and the
// object lives at least until the caller lets go.
std::shared_ptr<VDUserManagerDisplay> VDUserManager::display() const
{
    std::lock_guard lock(displayMutex_);
    return configuration_.display;
}

void VDUserManager::setDisplay(std::shared_ptr<VDUserManagerDisplay> display)
{
    std::lock_guard lock(displayMutex_);
    configuration_.display = std::move(display);
}

VDUserManager::~VDUserManager()
{
    *alive_ = false;
    if (wishlistTimer_ && configuration_.cancelWishlistTimer)
        configuration_.cancelWishlistTimer();
    // Another instance may have been published since; its pointer must stay.
    if (published == this)
        published = nullptr;
}

void VDUserManager::reviewForGame(const std::string &productID)
{
    if (productID.empty() || !configuration_.evaluateStoreScript)
        return;
    configuration_.evaluateStoreScript(
        VDReviewWindowScript(VDReviewPageAddress(VDEndpoints::current()->review, productID)));
}

VDUserManager *VDUserManager::sharedManager()
{
    return published;
}

void VDUserManager::viewDidLoad()
{
    published_ = true;
    published = this;
}

bool VDUserManager::acceptable(const VDResponseHeaders &headers) const
{
    if (configuration_.isStoreURL(headers.url))
        return true;
    VDLog(VDLogLevelWarning, "Ignoring account headers from {}",
          VDOutside(headers.url.empty() ? "(no address)" : headers.url));
    return false;
}

void VDUserManager::loginWithResponseHeadersDict(const std::optional<VDResponseHeaders> &headers)
{
    // The check stands before logout(), so that headers from a foreign address cannot sign the
    // user out. No headers at all do sign out.
    if (headers && !acceptable(*headers))
        return;
    logout();
    if (!headers)
        return;
    const auto uid = headers->value(uidHeader);
    // A missing, empty or "0" user leaves the state signed out, as logout() has just made it.
    if (!uid || uid->empty() || *uid == "0")
        return;
    userID_ = *uid;
    // The account is applied before the notification, so observers find the new values in place. A
    // repeated login of the same user also goes through here, with a logout notification before
    // the login one.
    applyAccountHeaders(*headers, *uid);
    VDLog(VDLogLevelInfo, "User {} has logged IN", VDOutside(*userID_));
    NSNotificationCenterEx::postNotificationOnMainThread(
        Platform::NotificationCenter::defaultCenter(),
        Platform::Notification{VDUserLoginNotification, *userID_, this, {}});
    if (!wishlistTimer_) {
        // The flag is raised even when no start function is configured; it records that a login
        // took place, and logout() lowers it.
        wishlistTimer_ = true;
        if (configuration_.startWishlistTimer)
            configuration_.startWishlistTimer();
    }
}

void VDUserManager::updateWithResponseHeadersDict(const std::optional<VDResponseHeaders> &headers)
{
    // With nobody signed in this is a full login, and missing headers then repeat the signed-out
    // look.
    if (!userID_) {
        loginWithResponseHeadersDict(headers);
        return;
    }
    if (!headers || !acceptable(*headers))
        return;
    const auto uid = headers->value(uidHeader);
    // Unlike a login this does not sign out: with "42" signed in, headers for "43", for "0" or
    // without a user are passed over, and headers for "42" refresh the values without a
    // notification.
    if (uid && *uid == *userID_ && *uid != "0")
        applyAccountHeaders(*headers, *uid);
}

// An absent header overwrites too: without a name the old one is dropped, and without the
// subscriber header the user counts as not subscribed.
void VDUserManager::applyAccountHeaders(const VDResponseHeaders &headers, const std::string &uid)
{
    const auto name64 = headers.value("X-OVLCLIENT-UNAME64");
    const auto avatar = headers.value("X-OVLCLIENT-UAVATAR");
    userName64_ = name64;
    userAvatarURL_ = avatar;
    // Taken once, so that one update goes to one display even if setDisplay() swaps it meanwhile.
    const auto display = this->display();
    if (display)
        display->updateDisplayName(name64);
    if (configuration_.setCrashReportUser)
        configuration_.setCrashReportUser(uid, name64);
    if (display)
        display->updateDisplayAvatar(avatar);
    subscriber_ = boolValue(headers.value("X-OVLCLIENT-SUBSCRIBER"));
    if (display) {
        display->updateWishlist(headers.value("X-OVLCLIENT-WISHITEMS"));
        display->updateRewards(integerValue(headers.value("X-OVLCLIENT-POINTS")),
                               integerValue(headers.value("X-OVLCLIENT-POINTSETTING")));
        display->updateWallet(doubleValue(headers.value("X-OVLCLIENT-BANK")));
        display->adjustAndRecapLoginButtons();
    }
}

void VDUserManager::logout()
{
    // Read before the user is cleared. The reset and the signed-out look run in any case, but the
    // log line and the notification need someone to have been signed in.
    const bool wasSignedIn = isLoggedIn();
    if (wasSignedIn)
        VDLog(VDLogLevelInfo, "User {} has logged OUT", VDOutside(*userID_));
    userID_.reset();
    userName64_.reset();
    userAvatarURL_.reset();
    subscriber_ = false;
    if (configuration_.setCrashReportUser)
        configuration_.setCrashReportUser(std::nullopt, std::nullopt);
    if (const auto shown = display()) {
        shown->showSignedOutLook(guestAvatar_);
        shown->adjustAndRecapLoginButtons();
    }
    if (wasSignedIn)
        NSNotificationCenterEx::postNotificationOnMainThread(
            Platform::NotificationCenter::defaultCenter(),
            Platform::Notification{VDUserLogoutNotification, {}, this, {}});
    if (wishlistTimer_ && configuration_.cancelWishlistTimer)
        configuration_.cancelWishlistTimer();
    wishlistTimer_ = false;
}

std::int64_t VDUserManager::integerValue(const std::optional<std::string> &text)
{
    // Reading stops at the first character that does not fit: "12abc" gives 12, "abc" gives 0. A
    // number too large is held at the type's limit.
    return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

double VDUserManager::doubleValue(const std::optional<std::string> &text)
{
    return text ? std::strtod(text->c_str(), nullptr) : 0;
}

bool VDUserManager::boolValue(const std::optional<std::string> &text)
{
    if (!text)
        return false;
    std::size_t i = 0;
    // The cast matters: isspace() is undefined for negative values, which a plain char above 127
    // can have.
    while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i])))
        ++i;
    if (i < text->size() && ((*text)[i] == '+' || (*text)[i] == '-'))
        ++i;
    while (i < text->size() && (*text)[i] == '0')
        ++i;
    // Nothing left after the zeros means false: "000" and "+" end here. " +007" goes on to its 7
    // and is true, "No" stops at its N and is false.
    if (i >= text->size())
        return false;
    const char c = (*text)[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}
