/*
 * Keeps the transforms in one process-wide map, which both functions reach under registryMutex.
 */
#include "Platform/Core/ValueTransformers.hpp"

#include <map>
#include <mutex>

namespace Platform::ValueTransformers {

namespace {

std::mutex registryMutex;
std::map<std::string, Transform> &registry()
{
    static std::map<std::string, Transform> transforms;
    return transforms;
}

} // namespace

void setValueTransformer(const std::string &name, Transform transform)
{
    std::lock_guard lock(registryMutex);
    registry()[name] = std::move(transform);
}

Transform valueTransformerForName(const std::string &name)
{
    std::lock_guard lock(registryMutex);
    auto it = registry().find(name);
    // Hands out a copy, so the caller runs it after the lock is released and a later replacement
    // does not affect it.
    return it == registry().end() ? Transform{} : it->second;
}

} // namespace Platform::ValueTransformers
