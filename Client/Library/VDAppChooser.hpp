#pragma once
// The open panel in which the user chooses another application for a game. The library
// views show a native file chooser; tests answer with a path. The panel cannot filter item
// by item, so the caller checks its rules on the chosen path.

#include <functional>
#include <optional>
#include <string>

struct VDAppChooserRequest {
    std::string title;
    std::string message;
    std::string prompt;      // title of the accept button
    std::string startFolder; // the folder the panel opens in
    // Whether an item may be chosen (empty: any). A plain folder that passes is opened
    // instead of chosen; an item refused is reported and the panel asked again.
    std::function<bool(const std::string &path)> shouldEnable;
};

class VDAppChooser {
  public:
    virtual ~VDAppChooser() = default;
    // `done` runs once on the main thread with the chosen path, or nullopt when cancelled.
    virtual void chooseApp(const VDAppChooserRequest &request,
                           std::function<void(std::optional<std::string>)> done) = 0;
};
