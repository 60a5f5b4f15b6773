#include "Client/LibraryViews/Sheets/VDLinkCandidates.hpp"

#include "Client/Games/VDGame.hpp"

#include <algorithm>
#include <cmath>

namespace VDLinkCandidates {

VDSheetLibrary::Games candidates(const VDSheetLibrary::Games &library)
{
    VDSheetLibrary::Games found;
    for (const auto &game : library)
        if (game && game->isTaggedWithCloud() && !game->isTaggedWith("linked") &&
            !game->isStaticNoDownloadExternalServiceAppType())
            found.push_back(game);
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
    const int pitch = static_cast<int>(VDLinkCandidates::rowHeight(rowHeight) + spacing);
    const int reservedRows = mainHeight > 700 ? 2 : 1;
    const double room = (mainHeight - chromeHeight - static_cast<double>(pitch) * reservedRows) / pitch;
    const long visibleRows = std::max(0L, static_cast<long>(std::floor(room)));
    const long shownRows = std::min(static_cast<long>(count), visibleRows);
    return chromeHeight + static_cast<int>(shownRows) * pitch;
}

std::string css(bool dark)
{
    const char *background = dark ? "rgb(32, 45, 59)" : "rgb(235, 236, 237)";
    const char *title = dark ? "rgb(205, 207, 209)" : "rgb(27, 37, 48)";
    return std::string(".link-candidates, .link-candidates row { background-color: ") + background +
           "; }\n.link-candidates .link-title { color: " + title + "; }\n";
}

} // namespace VDLinkCandidates
