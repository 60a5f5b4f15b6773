#pragma once
// Posting helpers. Despite their names they post at once on the calling thread: observers
// run there, before the call returns. Observers that touch widgets hop to the main thread.

#include "Platform/Core/NotificationCenter.hpp"

#include <string>

namespace NSNotificationCenterEx {

void postNotificationOnMainThread(Platform::NotificationCenter &centre, const Platform::Notification &notification);

void postNotificationOnMainThreadName(Platform::NotificationCenter &centre, const std::string &name,
                                      const void *object);

void postNotificationOnMainThreadName(Platform::NotificationCenter &centre, const std::string &name,
                                      const void *object, Platform::Dictionary userInfo);

} // namespace NSNotificationCenterEx
