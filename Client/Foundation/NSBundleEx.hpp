#pragma once
// Making the system forget what it cached about a bundle. This system keeps no bundle
// cache to flush, so every answer is false ("not flushed").

#include "Platform/System/Bundle.hpp"

#include <string>

namespace NSBundleEx {

bool flushCacheForBundle(const Platform::Bundle *bundle);
bool flushCacheForBundleAtPath(const std::string &path);

} // namespace NSBundleEx
