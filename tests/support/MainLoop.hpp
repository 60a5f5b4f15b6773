#pragma once

#include <functional>

namespace OrvelleTest {

// How long a wait for an event may last before the test gives up: long enough for a fully
// loaded machine. Only a test that is failing anyway waits this long.
inline constexpr double patience = 60;

// Iterates the GLib default main context until the condition holds; answers whether it held.
// The limit only ends a wait for an event that is not coming, so it is never shorter than
// `patience`: a loaded machine may take far longer than the time a test names for the event.
bool runMainLoopUntil(const std::function<bool()> &condition, double timeoutSeconds = patience);

// Waits on the calling thread, the main loop left alone, for a condition that other threads
// make hold; answers whether it held within `patience`.
bool waitUntil(const std::function<bool()> &condition);
// The same for a condition that is costly to ask (a look at the X server or at /proc): asked
// five times a second, for at most the given time.
bool waitUntil(const std::function<bool()> &condition, double seconds);

// Iterates the default main context for the given time, then on until the work that is ready
// has run (a process held off the processor meanwhile still gets its queued work done).
void runMainLoopFor(double seconds);

} // namespace OrvelleTest
