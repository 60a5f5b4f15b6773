#pragma once
// What a window of another process shows, read back from the X server: its pixels, where a
// colour lies in them, and the picture as a PNG file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace WindowPicture {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row by row

    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

struct Area {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive
    int count = 0;

    bool empty() const { return count == 0; }
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};

// The window (an X window id as xdotool prints it) as it is on screen now.
std::optional<Picture> capture(const std::string &window);

// The width of the largest picture in the window's icon (_NET_WM_ICON), 0 without one.
int iconWidth(const std::string &window);

// Whether two colours differ by at most `tolerance` in each channel.
bool near(std::uint32_t colour, std::uint32_t wanted, int tolerance = 6);

using ColourTest = std::function<bool(std::uint32_t)>;
ColourTest colourNear(std::uint32_t wanted, int tolerance = 6);

// The bounds of the largest run of connected rows holding pixels that pass the test (rows
// with at least `minimumPerRow` of them), within the rows from `fromY` on; empty when none.
Area largestBand(const Picture &picture, const ColourTest &test, int minimumPerRow, int fromY = 0);

// The runs of columns of row y (between left and right) holding passing pixels, where a gap
// of fewer than `gap` columns does not end a run.
std::vector<Area> runsInRow(const Picture &picture, int y, int left, int right, const ColourTest &test, int gap);

bool savePNG(const Picture &picture, const std::filesystem::path &path);

} // namespace WindowPicture
