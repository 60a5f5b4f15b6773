#pragma once
// Which button of an alert destroys something: its answer removes a game, a download or
// files. Such a button is never the one Enter gives.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The index of the first such title, in the catalogue's words or the user's language.
std::optional<std::size_t> VDDestructiveButton(const std::vector<std::string> &buttonTitles);
