/*
 * Counts the processors in the calling thread's affinity mask, with the hardware's count as
 * fallback.
 */
#include "Platform/Core/UsableProcessors.hpp"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace Platform {

std::size_t usableProcessors()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&allowed)));
    // hardware_concurrency() may answer 0 when unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace Platform
