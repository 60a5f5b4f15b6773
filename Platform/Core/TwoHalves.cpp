/*
 * Splits an index range between the caller and one new thread, joining it before any exception is
 * rethrown; small ranges run as one call.
 */
#include "Platform/Core/TwoHalves.hpp"

#include "Platform/Core/UsableProcessors.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace Platform {

bool inTwoHalves(std::size_t count, std::size_t fewest, const std::function<void(std::size_t, std::size_t)> &work)
{
    return inTwoParts(count, count / 2, fewest, work);
}

bool inTwoParts(std::size_t count, std::size_t split, std::size_t fewest,
                const std::function<void(std::size_t, std::size_t)> &work)
{
    if (count < fewest || count < 2 || usableProcessors() < 2) {
        work(0, count);
        return false;
    }
    // A split of 12 with count 10 becomes 10, leaving the other thread the empty range [10, 10).
    const std::size_t middle = std::min(split, count);
    std::exception_ptr secondFailed;
    std::thread second;
    try {
        second = std::thread([&work, &secondFailed, middle, count] {
            try {
                work(middle, count);
            } catch (...) {
                // An exception leaving a thread's function would end the process.
                secondFailed = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        work(0, count);
        return false;
    }
    std::exception_ptr firstFailed;
    try {
        work(0, middle);
    } catch (...) {
        // Held back until the join: destroying a joinable std::thread calls std::terminate.
        firstFailed = std::current_exception();
    }
    second.join();
    // When both parts threw, the second exception is dropped.
    if (firstFailed)
        std::rethrow_exception(firstFailed);
    if (secondFailed)
        std::rethrow_exception(secondFailed);
    return true;
}

} // namespace Platform
