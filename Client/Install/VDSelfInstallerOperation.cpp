/*
 * Keeps its own thread waiting while the main thread does the looking: each check is posted to the
 * main queue, and the worker polls a shared flag until it has run. One such wait comes before
 * playGame, which runs synchronously on the main queue, and another after it.
 */
#include "Client/Install/VDSelfInstallerOperation.hpp"

#include "Client/Install/VDInstallManager.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <chrono>
#include <thread>

namespace {

std::atomic<double> checkInterval{1.0};

void waitOneInterval() { std::this_thread::sleep_for(std::chrono::duration<double>(checkInterval.load())); }

} // namespace

void VDSelfInstallerOperation::setCheckInterval(double seconds) { checkInterval = seconds; }

void VDSelfInstallerOperation::checkMainWindowForAttachedSheet()
{
    const auto manager = std::dynamic_pointer_cast<VDInstallManager>(delegate());
    // Without a manager the window counts as clear, so the loops in main end instead of holding
    // the queue.
    mainWindowCoastIsClear_ = !manager || !manager->gameManager().mainWindowHasAttachedSheet();
}

void VDSelfInstallerOperation::main()
{
    // The operation outlives these calls: the queue holds it until main returns, and every
    // scheduled check is waited for below before main can return.
    auto scheduleCheck = [this] {
        auto done = std::make_shared<std::atomic<bool>>(false);
        Platform::MainQueue::async([this, done] {
            checkMainWindowForAttachedSheet();
            *done = true;
        });
        return done;
    };
    auto waitFor = [](const std::shared_ptr<std::atomic<bool>> &done) {
        while (!*done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };

    mainWindowCoastIsClear_ = false;
    while (!mainWindowCoastIsClear_) {
        const auto check = scheduleCheck();
        waitOneInterval();
        waitFor(check);
    }
    const auto game = this->game();
    Platform::MainQueue::sync([this, game] {
        if (const auto manager = std::dynamic_pointer_cast<VDInstallManager>(delegate()))
            manager->gameManager().playGame(game);
    });
    mainWindowCoastIsClear_ = false;
    while (!mainWindowCoastIsClear_) {
        // Here the wait precedes the check, which gives a sheet opened by playGame an interval to
        // attach before the window is judged.
        waitOneInterval();
        waitFor(scheduleCheck());
    }
}
