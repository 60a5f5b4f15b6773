#pragma once
// Writes a whole buffer to a file at its position, or at a given offset. The bytes go through
// a pipe (vmsplice, then splice into the file), so the kernel copies them from its own mapping
// of the pages instead of from user memory, which costs several times less on virtual
// machines; any refusal falls back to write() (or pwrite()) from where the pipe stopped.

#include <cstdint>
#include <string_view>

namespace Downloads {

// False when the bytes could not all be written; errno tells why.
bool writeAllBytes(int fd, std::string_view bytes);
// The same at `offset`, leaving the file's position alone.
bool writeAllBytesAt(int fd, std::string_view bytes, std::uint64_t offset);

} // namespace Downloads
