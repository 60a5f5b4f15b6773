#pragma once
// The colours and images of My Games for the dark or light appearance and an active or
// inactive window, and the style sheet made from them: it draws the table's rows with their
// selection, grid line and hover (VDGameTableRowView) and the column headers with their
// colours and sort arrows (VDTableHeaderViewCell). Needs no display.

#include <array>
#include <functional>
#include <string>

using RGB = std::array<int, 3>;

struct MyGamesColors {
    RGB background;
    RGB selection; // by window activity
    RGB hover;
    RGB grid;
    RGB title;
    RGB nonTitle;
    RGB progressText;
    RGB headerText;
    RGB headerBackground;
    RGB headerEdge;
    RGB overlayText;
    // The Action and gear pop-ups, which would otherwise take the list's grey text.
    RGB menuBackground;
    RGB menuText;
    RGB menuDisabledText;
    RGB menuHover;
    std::string thumbImage;
    std::string gearImage;
    std::string ascendingArrow;
    std::string descendingArrow;
    std::string emptyImage;

    static MyGamesColors forAppearance(bool dark, bool active);
};

namespace MyGamesStyle {

// resourceURL turns an image name into a file URL the style sheet can load.
std::string css(const MyGamesColors &colors, int rowHeight,
                const std::function<std::string(const std::string &)> &resourceURL);
// The file URL of our art by name, as the style sheet loads it: the resources folder's PNG,
// else for an SVG the build's render of it at its own size where there is one, else the SVG.
std::string resourceURL(const std::string &name);
// "MyGamesRowHeight": 0 or absent means 85.
int rowHeight(double stored);

} // namespace MyGamesStyle
