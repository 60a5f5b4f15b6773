#pragma once
// Desktop notifications (banners). A notification may carry a target string that comes back
// to the application's action when the user clicks it. The GNotification form sends through
// the process's default GApplication; without one nothing is shown. Main thread only.

#include "Platform/UI/Image.hpp"

#include <memory>
#include <optional>
#include <string>

typedef struct _GNotification GNotification;

namespace Platform {

struct UserNotification {
    std::string identifier; // a later notification with the same identifier replaces it
    std::string title;
    std::string body;
    std::optional<std::string> imagePath;
    // Sent as PNG; used when there is no imagePath. One still to be decoded is decoded off the
    // main thread first, and the banner sent then.
    ImageRef image;
    // The application action ("app.<name>") run with `actionTarget` when clicked.
    std::optional<std::string> defaultAction;
    std::optional<std::string> actionTarget;
};

class UserNotifications {
public:
    virtual ~UserNotifications() = default;
    virtual void deliver(const UserNotification &notification) = 0;
    // Takes a delivered notification away (a clicked banner stays in the tray otherwise).
    virtual void withdraw(const std::string &identifier) = 0;
};

class GioUserNotifications final : public UserNotifications {
public:
    void deliver(const UserNotification &notification) override;
    void withdraw(const std::string &identifier) override;
    // The GNotification for a notification (caller owns the reference); for tests.
    static GNotification *makeNotification(const UserNotification &notification);
};

} // namespace Platform
