#pragma once

#include <functional>

namespace OrvelleTest {

// Iterates the GLib default main context until the condition holds or the timeout
// (seconds) passes; answers whether the condition held.
bool runMainLoopUntil(const std::function<bool()> &condition, double timeoutSeconds = 10);

// Iterates the default main context for the given time.
void runMainLoopFor(double seconds);

} // namespace OrvelleTest
