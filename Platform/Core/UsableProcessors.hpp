#pragma once
// The processors the calling thread may run on (at least one): a process held to a few of the
// machine's gains nothing from more threads than that.

#include <cstddef>

namespace Platform {

std::size_t usableProcessors();

} // namespace Platform
