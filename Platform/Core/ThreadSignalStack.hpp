#pragma once
// A stack of the calling thread's own for signal handlers: a crash that ran out of the
// thread's stack can still be reported from it (the crash reporter's handlers run on the
// alternate stack). Every thread the program starts takes one first; kept until it ends.

namespace Platform {

// Does nothing on a thread that already has one (the main thread's is the crash reporter's).
void useAlternateSignalStack();
// Whether the calling thread has one now.
bool hasAlternateSignalStack();

} // namespace Platform
