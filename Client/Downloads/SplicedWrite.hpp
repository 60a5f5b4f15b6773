#pragma once
// Writes a whole buffer to a file at its position. The bytes go through a pipe (vmsplice,
// then splice into the file), so the kernel copies them from its own mapping of the pages
// instead of from user memory, which costs several times less on virtual machines; any
// refusal falls back to write() from where the file stands.

#include <string_view>

namespace Downloads {

// False when the bytes could not all be written; errno tells why.
bool writeAllBytes(int fd, std::string_view bytes);

} // namespace Downloads
