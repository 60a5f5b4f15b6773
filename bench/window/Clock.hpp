#pragma once
// The benchmark's clock: the monotonic one the probe and the X server stamp their events with.

#include <glib.h>

namespace BenchWindow {

inline double now()
{
    return double(g_get_monotonic_time()) / 1e6;
}

} // namespace BenchWindow
