#pragma once
// Whether this process may put its threads under real-time scheduling.

namespace Platform {

// Gives up the right to raise a thread to a real-time policy, for the calling thread and the
// threads it starts from then on (call it first in main). A thread a library raises spins at a
// priority no ordinary thread preempts: one that waits on a spin lock held by an ordinary
// thread keeps that thread from the processor. Programs this process starts are not affected.
// Returns whether the right is gone (also when the process never had it).
bool forgoRealtimeScheduling();

} // namespace Platform
