#pragma once
// The store's web address as both programs know it: the main application writes it into
// the shared defaults domain during its start, and the helper reads it from there to tell
// the store's pages from others and to reach the store's news.

#include "Platform/Core/Result.hpp"

#include <optional>
#include <string>

namespace Platform {
class UserDefaults;
}

inline constexpr const char *OVLStoreWebSiteKey = "OVLStoreWebSite";

Platform::Result<void> OVLPublishStoreWebSite(Platform::UserDefaults &defaults, const std::string &webBase);
std::optional<std::string> OVLReadStoreWebSite(const Platform::UserDefaults &defaults);
