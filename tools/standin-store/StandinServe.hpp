#pragma once
// The stand-in store as a program: signals blocked before any thread starts, the base URL on
// standard output's first line, then serving until SIGINT or SIGTERM.

#include "tools/standin-store/StandinStore.hpp"

#include <cstdint>
#include <functional>

namespace OrvelleStandin {

// Call first in main, before any thread exists, so the signals reach the waiting thread.
void blockStopSignals();

// Starts the store on the port, runs `whenListening` (addresses that name the port are known
// only now), prints its base URL and serves until a stop signal; then stops it and runs
// `cleanUp`. Returns the program's exit status.
int serveUntilStopped(StandinStore &store, std::uint16_t port, const char *programName,
                      const std::function<void()> &cleanUp = {},
                      const std::function<void()> &whenListening = {});

} // namespace OrvelleStandin
