#pragma once
// Whether the user is moving a view (a scroll, a fling) right now, or has just clicked or typed.
// Work that can wait (a large library's read and settling, pictures asked for in bulk) steps
// aside while a view moves and for a moment after a click or a key, so the frames that answer
// come first; it goes on once the view is still, or once the same motion (or run of clicks) has
// lasted `longestYield`, so a view scrolled on and on still sees the whole library arrive.

#include <chrono>
#include <functional>
#include <stop_token>

namespace Platform::UserMotion {

// The view counts as still this long after its last step.
inline constexpr std::chrono::milliseconds stillAfter{200};
// The longest one motion holds waiting work back: about a long fling.
inline constexpr std::chrono::milliseconds longestYield{3000};

// Main thread: a view moved (each scroll step).
void noteMotion();
// Main thread: the user pressed a button or a key. Waiting work steps aside for `stillAfter`,
// time for the frame that answers; a view does not count as moving for it.
void noteAction();
// Main thread: the user now waits for the work that steps aside (a view shows it is on its
// way): the clicks and keys so far hold it back no longer; a moving view still does.
void noteWorkAwaited();
// Any thread: when noteAction was last called; the clock's epoch before any.
std::chrono::steady_clock::time_point lastActionAt();
// Any thread: whether a view moved a moment ago.
bool moving();
// Any thread: whether waiting work should step aside now (moving or just acted on, for at most
// longestYield).
bool yielding();
// Any thread but the main one: sleeps while work should step aside; returns at once when it
// should not.
void pauseWhileYielding(std::stop_token stop = {});
// Main thread: runs fn in an idle moment in which no motion holds it back.
void afterYield(std::function<void()> fn);
// Main thread: runs fn in an idle moment once the view is still, however long it moves.
void whenStill(std::function<void()> fn);
// Main thread: runs fn in an idle moment once the view is still and no click or key came for
// `stillAfter`, even one the user waits on: for work only a later click may use.
void whenQuiet(std::function<void()> fn);

// For tests: forgets the motion noted so far.
void reset();

} // namespace Platform::UserMotion
