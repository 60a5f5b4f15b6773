/*
 * Counts bytes held in memory against a budget. acquire blocks until there is room and returns a
 * Ticket, whose release or destruction gives the room back and wakes the waiters. Tickets share
 * the State, so one may outlive the VDPendingBytes it came from.
 */
#include "Client/Downloads/VDPendingBytes.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace Downloads {

VDPendingBytes::Ticket::Ticket(Ticket &&other) noexcept
    : state_(std::move(other.state_)), bytes_(std::exchange(other.bytes_, 0))
{
}

VDPendingBytes::Ticket &VDPendingBytes::Ticket::operator=(Ticket &&other) noexcept
{
    if (this != &other) {
        // Gives back the room this ticket already had before taking over the other's.
        release();
        state_ = std::move(other.state_);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void VDPendingBytes::Ticket::release()
{
    if (!state_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->held -= std::min(state_->held, bytes_);
    }
    // Wakes every waiter, since they may want different amounts and a single one woken might still
    // not fit.
    state_->freed.notify_all();
    state_.reset();
    bytes_ = 0;
}

VDPendingBytes::VDPendingBytes(std::uint64_t budget)
{
    state_->budget = budget;
}

std::optional<VDPendingBytes::Ticket> VDPendingBytes::acquire(std::uint64_t bytes,
                                                              const std::function<bool()> &stop)
{
    std::unique_lock lock(state_->mutex);
    for (;;) {
        // Runs with the mutex held, so stop must not call held(), peak() or release a ticket of
        // this budget.
        if (stop && stop())
            return std::nullopt;
        // With a budget of 100 and 80 held, 20 more go and 30 wait; 150 go only when nothing is
        // held.
        if (state_->held == 0 || state_->held + bytes <= state_->budget)
            break;
        // A cancel does not signal; look again now and then.
        state_->freed.wait_for(lock, std::chrono::milliseconds(20));
    }
    state_->held += bytes;
    state_->peak = std::max(state_->peak, state_->held);
    return Ticket(state_, bytes);
}

std::uint64_t VDPendingBytes::held() const
{
    std::lock_guard lock(state_->mutex);
    return state_->held;
}

std::uint64_t VDPendingBytes::peak() const
{
    std::lock_guard lock(state_->mutex);
    return state_->peak;
}

} // namespace Downloads
