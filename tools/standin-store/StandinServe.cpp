/*
 * Runs a store in the foreground until a stop signal arrives. The signals must already be blocked
 * by blockStopSignals(), since sigwait() needs them pending rather than delivered, and threads
 * started later inherit that mask.
 */
#include "tools/standin-store/StandinServe.hpp"

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace OrvelleStandin {

namespace {

sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void blockStopSignals()
{
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int serveUntilStopped(StandinStore &store, std::uint16_t port, const char *programName,
                      const std::function<void()> &cleanUp, const std::function<void()> &whenListening)
{
    Platform::Error error;
    if (!store.start(port, &error)) {
        std::fprintf(stderr, "%s: %s\n", programName, error.message.c_str());
        if (cleanUp)
            cleanUp();
        return 1;
    }
    if (whenListening)
        whenListening();
    std::printf("%s\n", store.baseURL().c_str());
    // Standard output is usually fully buffered when piped, so without the flush a waiting parent
    // process might not see the address.
    std::fflush(stdout);
    const sigset_t signals = stopSignals();
    int received = 0;
    sigwait(&signals, &received);
    // The store stops before the clean-up, so no handler still uses what the clean-up removes.
    store.stop();
    if (cleanUp)
        cleanUp();
    return 0;
}

} // namespace OrvelleStandin
