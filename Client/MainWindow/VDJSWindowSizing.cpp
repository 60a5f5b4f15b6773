/*
 * Works on plain numbers, with no window involved: contentSize rejects or limits a requested size
 * and rounds it to whole units, while pageHeight picks the first usable measure of a page.
 */
#include "Client/MainWindow/VDJSWindowSizing.hpp"

#include <algorithm>
#include <cmath>

std::optional<std::pair<int, int>> VDJSWindowSizing::contentSize(double width, double height,
                                                                 std::optional<double> mainContentHeight)
{
    // NaN has to be caught here: it would pass the comparison below, and lround gives no defined
    // result for it.
    if (!std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    if (width > largestRequest || height > largestRequest)
        return std::nullopt;
    width = std::clamp(width, minimumWidth, maximumWidth);
    height = std::min(height, maximumHeight);
    if (mainContentHeight && std::isfinite(*mainContentHeight) && *mainContentHeight > 0)
        height = std::min(height, *mainContentHeight);
    // Applied last, so the minimum wins over the main window's limit: with content 90 high, a
    // request of 500 becomes 90 and then 120.
    height = std::max(height, minimumHeight);
    return std::make_pair(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

double VDJSWindowSizing::pageHeight(std::optional<double> bodyScrollHeight,
                                    std::optional<double> bodyOffsetHeight,
                                    std::optional<double> documentScrollHeight)
{
    for (const auto &measure : {bodyScrollHeight, bodyOffsetHeight, documentScrollHeight})
        if (measure && std::isfinite(*measure) && *measure >= 1)
            return *measure;
    return 100;
}
