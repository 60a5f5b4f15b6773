/*
 * Nothing is flushed here and the answer is always false; a path that cannot be opened is passed
 * on as a null bundle.
 */
#include "Client/Foundation/NSBundleEx.hpp"

namespace NSBundleEx {

bool flushCacheForBundle(const Platform::Bundle *)
{
    return false;
}

bool flushCacheForBundleAtPath(const std::string &path)
{
    const auto bundle = Platform::Bundle::open(path);
    return flushCacheForBundle(bundle ? &*bundle : nullptr);
}

bool flushCache(const Platform::Bundle &bundle)
{
    return flushCacheForBundle(&bundle);
}

} // namespace NSBundleEx
