#pragma once
// Owns the application's tile: takes the count, the progress and the indeterminate flag and
// redraws at most once per 0.2 s, unless the count or the indeterminate state changed. A
// redraw publishes the launcher badge and, while a count shows, the drawn tile as the
// windows' icon. Main thread only.

#include "Client/Shell/DockTileView.hpp"
#include "Platform/Core/Clock.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class DockIcon {
  public:
    static constexpr double minimumRedrawInterval = 0.2;

    static DockIcon &sharedDockIcon();

    // redraw shows the tile wherever it appears.
    DockIcon(Platform::Clock &clock, std::function<void(const DockTileView &)> redraw);

    void setDownloads(std::int32_t downloads);
    void setIndeterminate(bool indeterminate);
    void setProgress(float progress);
    // The label; none removes it.
    void setBadgeLabel(const std::optional<std::string> &label);
    void updateIcon();

    const DockTileView &view() const { return view_; }

  private:
    Platform::Clock &clock_;
    std::function<void(const DockTileView &)> redraw_;
    DockTileView view_;
    double lastUpdate_ = -1e9;
    bool forceUpdate_ = false;
};
