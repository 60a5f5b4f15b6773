#pragma once
// The main thread is the one that runs the GLib default main context. Work for it is
// queued there and always runs later, never inline.

#include <functional>

namespace Platform::MainQueue {

// Queues fn to run on the main context in a later iteration. Callable from any thread.
void async(std::function<void()> fn);
// The same for work that may wait: it runs once no drawing, layout or default-priority
// work is pending, so a burst of it never holds back a frame.
void asyncWhenIdle(std::function<void()> fn);

// Runs fn after the given delay (seconds) on the main context.
void after(double seconds, std::function<void()> fn);

// True on the thread that started the process (the thread that runs the main loop).
bool isMainThread();

// Runs fn on the main thread and waits for it; inline when already there.
void sync(const std::function<void()> &fn);

} // namespace Platform::MainQueue
