#pragma once
// A long pass over a range of indexes the user waits for (a large list's first sort), shared
// by two threads where two processors are usable: the caller takes the first half, a thread of
// its own the second. The halves may share only what neither writes.

#include <cstddef>
#include <functional>

namespace Platform {

// Runs work(from, to) over [0, count): as [0, count / 2) here and [count / 2, count) on another
// thread at once when count reaches `fewest` and two processors are usable (answers true), else
// as one call here (false). An exception either half threw is thrown once both are done.
bool inTwoHalves(std::size_t count, std::size_t fewest, const std::function<void(std::size_t, std::size_t)> &work);

// The same with the two parts split at `split` (at most count), for work that does not lie
// evenly over the indexes: [0, split) here, [split, count) on the other thread.
bool inTwoParts(std::size_t count, std::size_t split, std::size_t fewest,
                const std::function<void(std::size_t, std::size_t)> &work);

} // namespace Platform
