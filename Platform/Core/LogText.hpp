#pragma once
// Text that came from outside, made fit for one line of a log: every character that a log
// reader, a terminal or a journal viewer could take as a line break or a control is written
// escaped, so the text can never start a line of its own.

#include <string>
#include <string_view>

namespace Platform {

// C0 controls and DEL as "\n", "\r", "\t" or "\x1b"; C1 controls (U+0080-U+009F, NEL among
// them) and the Unicode line and paragraph separators as "\u0085", "\u2028"; a byte that is no
// part of well-formed UTF-8 as "\xNN". Everything else is kept as it is.
std::string escapedForLog(std::string_view text);

} // namespace Platform
