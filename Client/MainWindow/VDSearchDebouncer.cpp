/*
 * Delays a search until typing pauses: restart drops the pending wait and schedules a new one, and
 * a generation counter turns a late timeout into a no-op.
 */
#include "Client/MainWindow/VDSearchDebouncer.hpp"

#include <glibmm/main.h>
#include <utility>

VDSearchDebouncer::Scheduler VDSearchDebouncer::mainLoopScheduler()
{
    return [](double seconds, std::function<void()> fire) -> Cancel {
        auto connection = Glib::signal_timeout().connect(
            [fire = std::move(fire)] {
                fire();
                return false; // once
            },
            static_cast<unsigned>(seconds * 1000));
        return [connection]() mutable { connection.disconnect(); };
    };
}

VDSearchDebouncer::VDSearchDebouncer(Scheduler scheduler) : scheduler_(std::move(scheduler)) {}

VDSearchDebouncer::~VDSearchDebouncer()
{
    cancel();
}

void VDSearchDebouncer::restart(std::function<void()> fire)
{
    cancel();
    // cancel has already raised the counter once, so the first run after construction gets
    // generation 2.
    const int generation = ++*generation_;
    std::weak_ptr<int> current = generation_;
    cancel_ = scheduler_(searchDelay, [this, current, generation, fire = std::move(fire)] {
        // A run that was replaced or whose debouncer is gone does nothing.
        auto live = current.lock();
        if (!live || *live != generation)
            return;
        // Cleared before fire runs, so pending() is already false and a restart from inside fire
        // keeps its new wait.
        cancel_ = nullptr;
        fire();
    });
}

void VDSearchDebouncer::cancel()
{
    ++*generation_;
    // Emptying the member before the call means a second cancel finds nothing to run.
    if (auto cancel = std::exchange(cancel_, nullptr))
        cancel();
}
