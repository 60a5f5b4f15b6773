#pragma once
// What an alert's buttons do, told by their titles in the catalogue's words or the user's
// language: the one whose answer destroys something (a game, a download, files), never the
// one Enter gives; and the one that changes nothing, which Escape, Ctrl+W and the window
// manager's close give.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The index of the first title that removes or deletes.
std::optional<std::size_t> VDDestructiveButton(const std::vector<std::string> &buttonTitles);

// The index of the button that leaves everything as it is: one that declines (Cancel, Keep,
// Later, Stay Offline...), else an OK beside buttons that only open more (More Info, Error
// Details, the web site), else the only button. None when every button acts (Quit beside a
// web site): such an alert stays open until a button is chosen.
std::optional<std::size_t> VDCancelButton(const std::vector<std::string> &buttonTitles);
