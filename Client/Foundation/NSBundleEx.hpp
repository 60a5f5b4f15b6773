#pragma once
// Making the system forget what it cached about a bundle. This system keeps no bundle
// cache to flush, so every answer is false ("not flushed").

#include "Platform/System/Bundle.hpp"

#include <string>

namespace NSBundleEx {

bool flushCacheForBundle(const Platform::Bundle *bundle);
bool flushCacheForBundleAtPath(const std::string &path);
// The same for a bundle at hand.
bool flushCache(const Platform::Bundle &bundle);

} // namespace NSBundleEx
