#pragma once
// The quit decision of the main window: a quit request that the application hands over
// shows at most one warning (VDChooseQuitWarning) and quits only when the user confirms or
// when nothing is at risk. A second request while the warning shows quits at once. Also the
// fixed table of overlay closers that "VDCloseOverlay" may name. Main thread only.

#include "Client/MainWindow/VDQuitWarnings.hpp"

#include <functional>
#include <map>
#include <string>

inline constexpr const char *VDCloseOverlayNotification = "VDCloseOverlay";

class VDQuitController {
  public:
    static constexpr int answerCancel = 1000;
    static constexpr int answerQuit = 1001;

    struct Environment {
        std::function<VDBusyState()> busyState;
        // The application's flag: while set, every quit request goes through.
        std::function<bool()> quitWarningsDisplayed;
        std::function<void(bool)> setQuitWarningsDisplayed;
        // Shows the warning with "Cancel" (1000) and "Quit" (1001); answers later.
        std::function<void(const VDQuitWarning &, std::function<void(int answer)>)> showWarning;
        std::function<void()> hideMainWindow;
        std::function<void()> terminate;
        // The user answered Cancel: whatever waited for this quit (an update's relaunch) is off.
        std::function<void()> quitCancelled;
        // Runs work after the current event; default: at once.
        std::function<void(std::function<void()>)> later;
    };
    // The overlays a notification may close, by name; empty until an overlay exists.
    using OverlayClosers = std::map<std::string, std::function<void()>>;

    explicit VDQuitController(Environment environment, OverlayClosers closers = {});

    bool criticalActivityInProgress(bool includeDownloads) const;
    void handleQuit();
    // Quits without further questions.
    void doQuit();
    // The closer named under "Selector"; unknown or malformed names are only logged.
    void closeOverlay(const std::string &selector);

  private:
    Environment environment_;
    OverlayClosers closers_;
};
