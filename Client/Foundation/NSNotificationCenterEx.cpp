/*
 * Each helper hands its arguments straight to the centre's post and adds no queueing or thread
 * change of its own.
 */
#include "Client/Foundation/NSNotificationCenterEx.hpp"

namespace NSNotificationCenterEx {

void postNotificationOnMainThread(Platform::NotificationCenter &centre, const Platform::Notification &notification)
{
    centre.post(notification);
}

void postNotificationOnMainThreadName(Platform::NotificationCenter &centre, const std::string &name,
                                      const void *object)
{
    centre.post(name, object);
}

void postNotificationOnMainThreadName(Platform::NotificationCenter &centre, const std::string &name,
                                      const void *object, Platform::Dictionary userInfo)
{
    // The dictionary arrives by value, so it can be moved on instead of copied a second time.
    centre.post(name, object, std::move(userInfo));
}

} // namespace NSNotificationCenterEx
