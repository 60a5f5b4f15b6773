#pragma once
// What the global progress panel does, without a display: slide in when the first download
// starts, out when the last one stops, and nothing when the count of running downloads
// changes without crossing zero. Also what the launcher icon shows for it.

#include <cstddef>
#include <cstdint>

class VDGlobalProgressState {
  public:
    enum class Slide { None, In, Out };
    struct DockFigures {
        std::int32_t downloads = 0;
        float progress = 0;
    };

    // The slide that a new count of running downloads starts.
    Slide update(std::size_t activeDownloads);
    bool visible() const { return visible_; }

    // The count and progress the launcher shows: the panel's figures while it shows and the
    // user wants them there, else none.
    static DockFigures dockFigures(bool panelVisible, bool dockDownloadProgress, std::int32_t downloads,
                                   float progress);

  private:
    bool visible_ = false;
};
