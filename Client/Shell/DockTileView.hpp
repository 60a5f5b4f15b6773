#pragma once
// Draws the application's tile: its icon and, while downloads are counted, a round badge in
// the lower right corner that fills clockwise from twelve o'clock with the progress, ringed
// in white, with the count in its middle. Cairo and Pango into an image surface.

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <cstdint>
#include <optional>
#include <string>

class DockTileView {
  public:
    // In the tile's own coordinates: origin at the bottom left, y up.
    struct Rect {
        double x, y, width, height;
    };

    std::int32_t downloads = 0;
    bool indeterminate = false;
    float progress = 0;
    // The tile's label (games ready since last seen); shown while no download is counted.
    std::optional<std::string> badgeLabel;

    // The badge's rectangle for a tile of the size.
    static Rect badgeRect(double width, double height);
    // The font size the count is drawn at: the radius, less one point at a time while the
    // text is wider than one and a half radii.
    static double countFontSize(const std::string &text, double radius, double *textWidth = nullptr);

    Cairo::RefPtr<Cairo::ImageSurface> render(int width, int height) const;
    void draw(const Cairo::RefPtr<Cairo::Context> &context, double width, double height) const;

  private:
    static void drawApplicationIcon(const Cairo::RefPtr<Cairo::Context> &context, double width,
                                    double height);
};
