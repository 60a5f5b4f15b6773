/*
 * Turns the appearance into a palette and the palette into one style sheet for My Games.
 * forAppearance() picks colours and image names, and css() writes most of them into rules along
 * with the row height and the sort arrows' addresses. rowHeight() and resourceURL() can prepare
 * those last two inputs. css() takes the address lookup as a function, so its caller decides where
 * images come from. Order within the sheet matters, because some rules win only by coming later.
 */
#include "Client/LibraryViews/MyGamesColors.hpp"

#include "Platform/UI/ResourceImages.hpp"

#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <glibmm/convert.h>

MyGamesColors MyGamesColors::forAppearance(bool dark, bool active)
{
    MyGamesColors c;
    if (dark) {
        c.background = {32, 45, 59};
        // Only this colour depends on active. In the dark set an inactive selection looks the same
        // as hover.
        c.selection = active ? RGB{53, 70, 88} : RGB{41, 53, 68};
        c.hover = {41, 53, 68};
        c.grid = {10, 15, 21};
        c.title = {205, 207, 209};
        c.nonTitle = {114, 117, 121};
        c.progressText = {114, 117, 121};
        c.headerText = {130, 139, 148};
        c.headerBackground = {40, 54, 69};
        c.headerEdge = {10, 15, 21};
        c.overlayText = {198, 198, 198};
        c.menuBackground = {41, 53, 68};
        c.menuText = {205, 207, 209};
        c.menuDisabledText = {96, 104, 113};
        c.menuHover = {53, 70, 88};
    } else {
        c.background = {235, 236, 237};
        c.selection = active ? RGB{250, 251, 252} : RGB{243, 244, 245};
        c.hover = {240, 241, 242};
        c.grid = {220, 221, 222};
        c.title = {27, 37, 48};
        c.nonTitle = {135, 135, 135};
        c.progressText = {69, 76, 91};
        c.headerText = {69, 76, 91};
        c.headerBackground = {220, 221, 222};
        c.headerEdge = {180, 181, 182};
        c.overlayText = {110, 111, 112};
        c.menuBackground = {250, 251, 252};
        c.menuText = {27, 37, 48};
        c.menuDisabledText = {165, 168, 172};
        c.menuHover = {226, 230, 235};
    }
    // Each image has a dark twin: "mg_sort_arrows" becomes "mg_sort_arrows_dm". A new image name
    // here needs a file for both appearances.
    const std::string suffix = dark ? "_dm" : "";
    c.thumbImage = "mg_sort_arrows" + suffix;
    c.gearImage = "mg_gearmenu_0" + suffix;
    c.ascendingArrow = "mg_col_sort_ascending" + suffix;
    c.descendingArrow = "mg_col_sort_descending" + suffix;
    c.emptyImage = "mg_empty_ayo" + suffix;
    return c;
}

namespace MyGamesStyle {

namespace {

std::string rgb(const RGB &c)
{
    return fmt::format("rgb({},{},{})", c[0], c[1], c[2]);
}

} // namespace

// Rules that pass through fmt::format write their CSS braces doubled, and rules added as plain
// text write them once; moving a rule from one form to the other means changing its braces.
std::string css(const MyGamesColors &c, int rowHeight,
                const std::function<std::string(const std::string &)> &resourceURL)
{
    const std::string table = ".vd-mygames columnview";
    const std::string row = table + " > listview > row";
    std::string sheet;
    sheet += fmt::format("{0}, {0} > listview, .vd-mygames gridview, .vd-mygames scrolledwindow "
                         "{{ background-color: {1}; color: {2}; }}\n",
                         table, rgb(c.background), rgb(c.nonTitle));
    // The row's height is its cells', and stays so while its cells are hidden (far from the view).
    sheet += fmt::format("{} {{ background-color: transparent; box-shadow: inset 0 -1px {}; padding: 0; "
                         "min-height: {}px; }}\n",
                         row, rgb(c.grid), std::max(0, rowHeight - 1));
    // Rows and cells get one pixel less than the height asked for, so 85 gives 84. A height of 0
    // stays at 0, since min-height cannot be negative.
    sheet +=
        fmt::format("{} > cell {{ min-height: {}px; padding: 0 6px; }}\n", row, std::max(0, rowHeight - 1));
    // No hover look while a game or a file is dragged over the rows.
    sheet += fmt::format("{} > listview > row:hover {{ background-color: {}; }}\n",
                         table + ":not(.vd-row-hover-off)", rgb(c.hover));
    // The second selector is for a selected row under the pointer: it is as specific as the hover
    // rule above and wins by coming later. The first selector alone is less specific, so hovering
    // would replace the selection colour.
    sheet +=
        fmt::format("{0}:selected, {0}:selected:hover {{ background-color: {1}; }}\n", row, rgb(c.selection));
    // A theme's button image would cover the header colour, hence background-image none.
    sheet += fmt::format("{0} > header, {0} > header > button {{ background-color: {1}; background-image: "
                         "none; color: {2}; font-size: 11pt; "
                         "min-height: 22px; border: none; border-radius: 0; }}\n",
                         table, rgb(c.headerBackground), rgb(c.headerText));
    // The inset shadow draws the line at each button's right edge without taking any width.
    sheet += fmt::format("{} > header > button {{ padding: 0 4px 0 11px; box-shadow: inset -1px 0 {}; }}\n",
                         table, rgb(c.headerEdge));
    // The arrow takes its own room after the title, never the title's.
    sheet += fmt::format("{0} > header > button > box {{ border-spacing: 4px; }}\n"
                         "{0} > header > button sort-indicator {{ min-width: 12px; min-height: 12px; "
                         "-gtk-icon-size: 9px; margin-left: 2px; }}\n",
                         table);
    // GTK puts the ascending or descending class on the sort indicator, which selects between this
    // rule and the next.
    sheet +=
        fmt::format("{} > header > button sort-indicator.ascending {{ -gtk-icon-source: url(\"{}\"); }}\n",
                    table, resourceURL(c.ascendingArrow));
    sheet +=
        fmt::format("{} > header > button sort-indicator.descending {{ -gtk-icon-source: url(\"{}\"); }}\n",
                    table, resourceURL(c.descendingArrow));
    // The pop-ups sit inside the list's nodes: their text and its disabled look are set here.
    sheet += fmt::format(".vd-mygames popover > contents, .vd-mygames popover > arrow {{ background-color: {}; "
                         "color: {}; }}\n",
                         rgb(c.menuBackground), rgb(c.menuText));
    sheet += fmt::format(".vd-mygames popover modelbutton, .vd-mygames popover modelbutton label {{ color: {}; }}\n",
                         rgb(c.menuText));
    sheet += fmt::format(".vd-mygames popover modelbutton:disabled, .vd-mygames popover modelbutton:disabled label "
                         "{{ color: {}; }}\n",
                         rgb(c.menuDisabledText));
    sheet += fmt::format(".vd-mygames popover modelbutton:hover:not(:disabled) {{ background-color: {}; }}\n",
                         rgb(c.menuHover));
    // Removes the theme's frame and minimum size, so these buttons shrink to their content plus 2
    // pixels of padding.
    sheet += ".vd-mygames .vd-action-menu > button, .vd-mygames .vd-gear > button { background: none; "
             "border: none; "
             "box-shadow: none; min-height: 0; min-width: 0; padding: 2px; }\n";
    sheet += fmt::format(".vd-mygames .vd-title {{ color: {}; font-size: 14pt; }}\n", rgb(c.title));
    sheet += fmt::format(".vd-mygames .vd-nontitle {{ color: {}; font-size: 12pt; }}\n", rgb(c.nonTitle));
    sheet +=
        fmt::format(".vd-mygames .vd-progress-text {{ color: {}; font-size: 10pt; }}\n", rgb(c.progressText));
    sheet += ".vd-mygames .vd-action-title { color: white; font-weight: bold; font-size: 10pt; }\n";
    sheet +=
        fmt::format(".vd-mygames .vd-overlay-text {{ color: {}; font-size: 16pt; }}\n", rgb(c.overlayText));
    sheet +=
        ".vd-mygames .vd-tile { border-radius: 4px; box-shadow: 0 0 8px rgba(0,0,0,0.5); margin: 14px; }\n";
    sheet += ".vd-mygames .vd-tile-title { color: white; font-weight: 500; font-size: 14pt; }\n";
    sheet += ".vd-mygames .vd-tile-genre { color: gray; font-weight: 500; font-style: italic; font-size: "
             "11pt; }\n";
    sheet += ".vd-mygames gridview > child { padding: 0; background: none; }\n";
    // The idle-dark rule below is just as specific and must stay after this one, or dark idle
    // tiles would keep this colour instead of black.
    sheet += ".vd-mygames .vd-tile { background-color: rgb(45,57,72); }\n";
    sheet += fmt::format(".vd-mygames .vd-mygames-bar {{ background-color: {}; }}\n", rgb(c.background));
    sheet += ".vd-mygames .vd-tile-idle-dark { background-color: black; }\n";
    return sheet;
}

int rowHeight(double stored)
{
    // Written as !(stored > 0) so that NaN is caught along with 0 and negative numbers; these and
    // infinity give 85. Other values are rounded: 60.5 gives 61, and 0.4 gives 0, which css() can
    // take.
    if (!(stored > 0) || !std::isfinite(stored))
        return 85;
    return int(std::lround(stored));
}

} // namespace MyGamesStyle

// GTK's load of an SVG gives the pixels of its render at its own size; the render spares the
// first show of My Games the SVG renderer's start (some ten milliseconds, several MiB).
std::string MyGamesStyle::resourceURL(const std::string &name)
{
    namespace fs = std::filesystem;
    fs::path file = Platform::ResourceImages::resourcePath(name);
    std::error_code error;
    // A file under the plain name wins over the SVG and its render. The error argument keeps
    // exists() from throwing, so a failed lookup counts as absent.
    if (!fs::exists(file, error)) {
        file = Platform::ResourceImages::resourcePath(name + ".svg");
        // For "mg_empty_ayo" this is raster/mg_empty_ayo.png beside the SVG. When there is no
        // render, the SVG's own address is returned without a check that the file exists.
        const fs::path rendered = file.parent_path() / "raster" / (name + ".png");
        if (fs::exists(rendered, error))
            file = rendered;
    }
    // Special characters such as spaces are percent-encoded, so the result fits in the quoted
    // url() that css() writes. The path must be absolute, or the conversion throws.
    return Glib::filename_to_uri(file.string());
}
