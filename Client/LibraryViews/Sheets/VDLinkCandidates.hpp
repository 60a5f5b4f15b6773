#pragma once
// The Link sheet's list and size, apart from its widgets. The candidates are drawn afresh
// from the library at every showing.

#include "Client/LibraryViews/Sheets/VDSheetLibrary.hpp"

#include <optional>
#include <string>

namespace VDLinkCandidates {

// Account ("cloud") games not linked yet and not key-only products of another service,
// by title.
VDSheetLibrary::Games candidates(const VDSheetLibrary::Games &library);

// The stored "MyGamesRowHeight"; missing or not above 0: 85.
double rowHeight(std::optional<double> storedRowHeight);

constexpr int rowSpacing = 2;
constexpr int chromeHeight = 40; // the sheet's title and buttons above and below the rows

// The list's colours: its background, the titles' and the rows' grid line and hover, for the
// dark or light appearance.
std::string css(bool dark);

// The sheet's content height for `count` candidates under a main window `mainHeight` high.
int sheetHeight(double mainHeight, double rowHeight, int spacing, std::size_t count);

} // namespace VDLinkCandidates
