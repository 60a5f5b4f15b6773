#pragma once
// Named one-way value transforms that view bindings look up by name. Thread-safe.

#include "Platform/Core/Value.hpp"

#include <functional>
#include <string>

namespace Platform::ValueTransformers {

using Transform = std::function<Value(const Value &)>;

// Registers (or replaces) the transform of that name.
void setValueTransformer(const std::string &name, Transform transform);
// The transform of that name; empty when none is registered.
Transform valueTransformerForName(const std::string &name);

} // namespace Platform::ValueTransformers
