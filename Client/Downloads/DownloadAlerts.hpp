#pragma once
// The alert facility as the download engine uses it: the alert is shown (or suppressed by
// its key) and the handler gets 1000, 1001 or 1002.

#include "Platform/Core/Error.hpp"
#include "Platform/UI/Image.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Downloads {

class DownloadableGame;

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

struct DownloadAlert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons; // none: the facility's single OK
    std::string suppressionKey;
    AlertStyle style = AlertStyle::Warning;
    // The game whose box shot is the icon, or none.
    std::shared_ptr<DownloadableGame> iconGame;
    // The main window's "Show Me" alert for this game.
    bool showMe = false;
    // Set for the facility's error alert, which takes its texts from the error.
    std::optional<Platform::Error> error = std::nullopt;
    // A picture the alert was made with, shown before the game's box shot.
    Platform::ImageRef iconImage = nullptr;
};

class DownloadAlerts {
  public:
    virtual ~DownloadAlerts() = default;
    virtual void show(const DownloadAlert &alert, std::function<void(int answer)> handler = {}) = 0;
};

} // namespace Downloads
