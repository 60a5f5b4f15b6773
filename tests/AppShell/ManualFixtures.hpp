#pragma once
// Manuals for the PDF window's tests, drawn with cairo's PDF surface.

#include <string>

namespace ManualFixtures {

// A document of `pages` letter-sized pages, each with a heading and some lines of text.
std::string manualPDF(const std::string &title, int pages);

} // namespace ManualFixtures
