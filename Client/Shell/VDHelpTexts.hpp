#pragma once
// The 33 help texts of the help buttons, in the user's language: the strings table "VDHelp",
// keyed by the English text, so a missing translation shows the English. Loaded once at
// start-up, before any window; read-only afterwards.

#include <string>
#include <vector>

inline constexpr std::size_t VDHelpTextCount = 33;

void VDLoadHelpTexts();
// Empty before VDLoadHelpTexts.
const std::vector<std::string> &VDHelpTexts();
// The English keys, in index order.
const std::vector<std::string> &VDHelpTextKeys();
