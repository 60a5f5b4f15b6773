#pragma once
// How deep the readers of outside data (replies, property lists, archives) let a document
// nest. Real documents stay far below it; a deeper one is refused rather than walked, so
// that no reply or file can exhaust a thread's stack.

namespace Platform {

inline constexpr int maximumNestingDepth = 64;

} // namespace Platform
