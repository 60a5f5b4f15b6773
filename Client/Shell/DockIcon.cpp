/*
 * Keeps the state of the tile and decides when it is drawn again. The setters only record values;
 * nothing appears until updateIcon hands the view to the redraw callback. For the shared icon that
 * callback publishes the launcher badge and then shows the window icon.
 */
#include "Client/Shell/DockIcon.hpp"

#include "Client/Shell/DockTileWindowIcon.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/UI/DockBadge.hpp"

#include <cstdlib>
#include <filesystem>
#include <glib.h>

DockIcon &DockIcon::sharedDockIcon()
{
    static DockIcon icon(Platform::Clock::system(), [](const DockTileView &view) {
        static const Platform::DockBadge badge(ORVELLE_CLIENT_BUNDLE_ID ".desktop");
        const bool counting = view.downloads != 0;
        // The launcher has one count: downloads first, else the label's number.
        std::int64_t count = view.downloads;
        bool countShown = counting;
        if (!counting && view.badgeLabel) {
            // A label "7" shows 7; a label without a leading number, such as "new", reads as 0 and
            // hides the count.
            count = std::strtoll(view.badgeLabel->c_str(), nullptr, 10);
            countShown = count > 0;
        }
        badge.publish(count, countShown, std::min(1.0, double(view.progress)),
                      counting && !view.indeterminate);
        static DockTileWindowIcon windowIcon(std::filesystem::path(g_get_user_runtime_dir()) /
                                             "orvelle-icons");
        windowIcon.show(view);
    });
    return icon;
}

DockIcon::DockIcon(Platform::Clock &clock, std::function<void(const DockTileView &)> redraw)
    : clock_(clock), redraw_(std::move(redraw))
{
}

void DockIcon::setDownloads(std::int32_t downloads)
{
    if (downloads == view_.downloads)
        return;
    view_.downloads = downloads;
    forceUpdate_ = true;
}

void DockIcon::setIndeterminate(bool indeterminate)
{
    if (indeterminate == view_.indeterminate)
        return;
    view_.indeterminate = indeterminate;
    forceUpdate_ = true;
}

void DockIcon::setBadgeLabel(const std::optional<std::string> &label)
{
    if (label == view_.badgeLabel)
        return;
    view_.badgeLabel = label;
    forceUpdate_ = true;
}

void DockIcon::setProgress(float progress)
{
    // Progress does not force a redraw, so frequent steps are held to the minimum interval.
    view_.progress = progress;
}

void DockIcon::updateIcon()
{
    const double now = clock_.monotonicSeconds();
    // A skipped call is not queued: the new values wait in view_ for the next updateIcon call
    // after the interval. The very low starting value of lastUpdate_ lets the first call through.
    if (!forceUpdate_ && now - lastUpdate_ < minimumRedrawInterval)
        return;
    lastUpdate_ = now;
    forceUpdate_ = false;
    if (redraw_)
        redraw_(view_);
}
