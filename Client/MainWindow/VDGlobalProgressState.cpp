/*
 * Keeps one flag for whether the panel is wanted and reports a slide just when a new count flips
 * it.
 */
#include "Client/MainWindow/VDGlobalProgressState.hpp"

VDGlobalProgressState::Slide VDGlobalProgressState::update(std::size_t activeDownloads)
{
    const bool wanted = activeDownloads > 0;
    if (wanted == visible_)
        return Slide::None;
    // Stored before the slide is reported, so asking again with the same count gives None.
    visible_ = wanted;
    return wanted ? Slide::In : Slide::Out;
}

VDGlobalProgressState::DockFigures VDGlobalProgressState::dockFigures(bool panelVisible,
                                                                      bool dockDownloadProgress,
                                                                      std::int32_t downloads, float progress)
{
    if (!panelVisible || !dockDownloadProgress)
        return {};
    return {downloads, progress};
}
