#pragma once
// Hand-off files: small XML property lists the helper leaves in
// <data>/OrvelleNet/Notifications for the main application to act on and delete.

#include "Platform/Core/Value.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

std::filesystem::path OVLNotificationsFolder();

// Writes "<kind>.<random uuid>.plist" atomically, so the reader sees the whole file or
// none. nullopt when nothing was written; a folder that cannot be made goes to
// reportFolderFailure (the system log at error priority when none is given).
std::optional<std::filesystem::path>
OVLWriteNotificationFile(const Platform::Dictionary &entries, const std::string &kind,
                         const std::function<void(const std::string &)> &reportFolderFailure = {});
