#pragma once

// Hand-offs that ThreadSanitizer cannot see, because they pass through a library built
// without it (GLib's main context): the sender releases the object it hands over and the
// receiver acquires it. Nothing in other builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#define ORVELLE_TSAN_RELEASE(address) __tsan_release(address)
#define ORVELLE_TSAN_ACQUIRE(address) __tsan_acquire(address)
#else
#define ORVELLE_TSAN_RELEASE(address) ((void)(address))
#define ORVELLE_TSAN_ACQUIRE(address) ((void)(address))
#endif
