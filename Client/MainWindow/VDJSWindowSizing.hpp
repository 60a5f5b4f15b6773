#pragma once
// The sizes of the pop-up web windows, without a display: which requested sizes apply, how
// they are limited, and the height a loaded page measures to.

#include <optional>
#include <utility>

struct VDJSWindowSizing {
    // GTK windows have no maximum size: these are ours.
    static constexpr double maximumWidth = 1000;
    static constexpr double maximumHeight = 760;
    // A page may not shrink a window below what can still be seen and resized.
    static constexpr double minimumWidth = 200;
    static constexpr double minimumHeight = 120;
    // Room the sheet's content needs around its page: margins of 10, a bar of 40 above the
    // page, and one point of border on each side.
    static constexpr double sheetExtraWidth = 22;
    static constexpr double sheetExtraHeight = 62;
    // Larger requests are ignored as a whole.
    static constexpr double largestRequest = 10000;

    // The content size to apply, or nothing when the request is ignored (non-finite, or
    // larger than largestRequest in either direction). A sheet is also no taller than the
    // main window's content, when that is known.
    static std::optional<std::pair<int, int>> contentSize(double width, double height,
                                                          std::optional<double> mainContentHeight);

    // The page height among the measures, in the order they are tried (body scroll height,
    // body offset height, document scroll height): the first of at least 1. None: a page of
    // 100.
    static double pageHeight(std::optional<double> bodyScrollHeight, std::optional<double> bodyOffsetHeight,
                             std::optional<double> documentScrollHeight);
};
