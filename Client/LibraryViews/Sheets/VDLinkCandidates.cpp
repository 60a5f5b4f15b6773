/*
 * Works out which games the Link sheet offers, how tall the sheet is and how its rows are
 * coloured. The functions keep no state and touch no widgets; the sheet height uses the same row
 * height rule as the rows themselves.
 */
#include "Client/LibraryViews/Sheets/VDLinkCandidates.hpp"

#include "Client/Games/VDGame.hpp"
#include "Client/LibraryViews/MyGamesColors.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace VDLinkCandidates {

VDSheetLibrary::Games candidates(const VDSheetLibrary::Games &library)
{
    VDSheetLibrary::Games found;
    // Empty entries are skipped here, which lets the sort and later users dereference each
    // candidate unchecked.
    for (const auto &game : library)
        if (game && game->isTaggedWithCloud() && !game->isTaggedWith("linked") &&
            !game->isStaticNoDownloadExternalServiceAppType())
            found.push_back(game);
    // Games with equal titles keep the library's order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a->title() < b->title(); });
    return found;
}

double rowHeight(std::optional<double> storedRowHeight)
{
    return storedRowHeight && *storedRowHeight > 0 ? *storedRowHeight : 85;
}

int sheetHeight(double mainHeight, double rowHeight, int spacing, std::size_t count)
{
    // The function is named in full because the parameter hides it.
    const int pitch = static_cast<int>(VDLinkCandidates::rowHeight(rowHeight) + spacing);
    const int reservedRows = mainHeight > 700 ? 2 : 1;
    // Room is left for one more row, or two above 700. With a height of 800, rows of 85 and
    // spacing 2, the pitch is 87 and (800 - 40 - 174) / 87 gives 6 whole rows. Twenty candidates
    // make 40 + 6 * 87 = 562, three make 301.
    const double room = (mainHeight - chromeHeight - static_cast<double>(pitch) * reservedRows) / pitch;
    // A small main window makes the room negative, so it is clamped to 0.
    const long visibleRows = std::max(0L, static_cast<long>(std::floor(room)));
    const long shownRows = std::min(static_cast<long>(count), visibleRows);
    return chromeHeight + static_cast<int>(shownRows) * pitch;
}

std::string css(bool dark)
{
    const char *background = dark ? "rgb(32, 45, 59)" : "rgb(235, 236, 237)";
    const char *title = dark ? "rgb(205, 207, 209)" : "rgb(27, 37, 48)";
    // The rows look as My Games' do: a grid line along their bottom and the hover fill.
    const MyGamesColors rows = MyGamesColors::forAppearance(dark, true);
    const auto rgb = [](const RGB &c) { return fmt::format("rgb({}, {}, {})", c[0], c[1], c[2]); };
    return std::string(".link-candidates, .link-candidates row { background-color: ") + background +
           "; }\n.link-candidates .link-title { color: " + title + "; }\n" +
           fmt::format(".link-candidates row {{ box-shadow: inset 0 -1px {}; }}\n"
                       ".link-candidates row:hover {{ background-color: {}; }}\n",
                       rgb(rows.grid), rgb(rows.hover));
}

} // namespace VDLinkCandidates
