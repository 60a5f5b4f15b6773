/*
 * Mirrors two settings of a shared defaults domain in members. The constructor loads them and
 * subscribes to the helper's toggle. setValue changes the member, then the domain, and for the
 * news switch posts a notification last; a toggle from the helper changes the member alone. Both
 * routes use the plain setters, which call the change handler.
 */
#include "Client/Foundation/VDSharedPreferences.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/Storage/UserDefaults.hpp"

VDSharedPreferences::VDSharedPreferences()
    : VDSharedPreferences(Platform::UserDefaults::standardUserDefaults(),
                          Platform::DistributedNotifications::defaultCenter())
{
}

VDSharedPreferences::VDSharedPreferences(Platform::UserDefaults &defaults,
                                         Platform::DistributedNotifications &notifications)
    : defaults_(defaults), notifications_(notifications)
{
    // A missing domain or key leaves the member defaults: news on, corner 0.
    if (const auto domain = defaults_.persistentDomainForName(OVLSharedDefaultsDomain)) {
        if (const auto it = domain->find(newsDisabledKey); it != domain->end())
            helperNews_ = !it->second.boolValue();
        if (const auto it = domain->find(screenCornerKey); it != domain->end())
            helperScreenCorner_ = it->second.integerValue();
    }
    // The callback captures this, so the destructor has to remove the observer before the object
    // is gone.
    observer_ = notifications_.addObserver(helperToggleNotification,
                                           [this](const std::string &, const std::string &payload) {
                                               onOVLHelperNewsToggleWithNotification(payload);
                                           });
}

VDSharedPreferences::~VDSharedPreferences()
{
    notifications_.removeObserver(observer_);
}

void VDSharedPreferences::changed(const std::string &key)
{
    if (changeHandler_)
        changeHandler_(key);
}

void VDSharedPreferences::setHelperNews(bool on)
{
    helperNews_ = on;
    changed("helperNews");
}

void VDSharedPreferences::setHelperScreenCorner(std::int64_t corner)
{
    helperScreenCorner_ = corner;
    changed("helperScreenCorner");
}

void VDSharedPreferences::setValue(const Platform::Value &value, const std::string &key)
{
    const bool news = key == "helperNews";
    if (news)
        setHelperNews(value.boolValue());
    else if (key == "helperScreenCorner")
        setHelperScreenCorner(value.integerValue());
    else
        return;

    // Read back from the members, so the domain gets what the object holds after the change
    // handler has run.
    const bool on = helperNews_;
    const std::int64_t corner = helperScreenCorner_;
    // Read, change and write under the domain's lock, so a write of the helper in between
    // is neither lost nor overwritten.
    const auto written =
        defaults_.updatePersistentDomain(OVLSharedDefaultsDomain, [&](Platform::Dictionary &domain) {
            // The domain stores the opposite of the member: switching news off writes true and the
            // current time, switching it on writes false and removes the time.
            if (news) {
                if (on)
                    domain.erase(newsDisabledDateKey);
                else
                    domain[newsDisabledDateKey] = Platform::Value(Platform::Date::now());
                domain[newsDisabledKey] = Platform::Value(!on);
            } else {
                domain[screenCornerKey] = Platform::Value(corner);
            }
        });
    // The helper is told only after a successful write, so it never hears of a value that the
    // domain did not take.
    if (!written) {
        VDLog(VDLogLevelError, "Cannot write the shared settings: {}",
              written.error().localizedDescription());
        return;
    }
    // The payload means "disabled", like the stored key: "0" says that news is on.
    if (news)
        notifications_.post(clientToggleNotification, on ? "0" : "1");
}

void VDSharedPreferences::onOVLHelperNewsToggleWithNotification(const std::string &payload)
{
    // Only the helper's two answers count; anything else on the bus is not ours to act on.
    if (payload != "0" && payload != "1") {
        VDLog(VDLogLevelWarning, "Ignoring news toggle with payload \"{}\"", VDOutside(payload));
        return;
    }
    // Nothing is written or posted here, so the helper's own toggle is not echoed back to it.
    setHelperNews(payload == "0");
}
