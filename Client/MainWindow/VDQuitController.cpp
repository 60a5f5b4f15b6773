/*
 * Turns a quit request into at most one warning and then an ordered exit, with the outside effects
 * reached through optional callbacks. handleQuit reads the busy state, lets VDChooseQuitWarning
 * pick the text and ends in doQuit, which hides the window before it terminates. The application's
 * warning flag ties the steps together: it is set before the warning shows and cleared only by an
 * answer other than Quit. Closing overlays is separate and goes through the table of names given
 * at construction.
 */
#include "Client/MainWindow/VDQuitController.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"

#include <algorithm>
#include <cctype>

namespace {

// Letters, digits, "_" and ":" only, not starting with a digit or ":".
bool isSelectorName(const std::string &name)
{
    // The cast is needed because std::isdigit is undefined for a negative char, which a UTF-8 byte
    // can be.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) || name.front() == ':')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == ':'; });
}

} // namespace

VDQuitController::VDQuitController(Environment environment, OverlayClosers closers)
    : environment_(std::move(environment)), closers_(std::move(closers))
{
}

bool VDQuitController::criticalActivityInProgress(bool includeDownloads) const
{
    // Without a busyState callback the default state counts as idle, so the answer is false.
    const VDBusyState busy = environment_.busyState ? environment_.busyState() : VDBusyState{};
    return VDCriticalActivityInProgress(busy, includeDownloads);
}

void VDQuitController::handleQuit()
{
    VDLog(VDLogLevelInfo, "Handle Quit");
    if (environment_.quitWarningsDisplayed && environment_.quitWarningsDisplayed()) {
        doQuit();
        return;
    }
    // Set before the warning appears, so a request arriving while it shows takes the branch above.
    if (environment_.setQuitWarningsDisplayed)
        environment_.setQuitWarningsDisplayed(true);
    const auto warning =
        VDChooseQuitWarning(environment_.busyState ? environment_.busyState() : VDBusyState{});
    if (!warning || !environment_.showWarning) {
        // The flag stays set, so the termination that follows is let through.
        doQuit();
        return;
    }
    environment_.showWarning(*warning, [this](int answer) {
        if (answer == answerQuit) {
            doQuit();
            return;
        }
        if (environment_.setQuitWarningsDisplayed)
            environment_.setQuitWarningsDisplayed(false);
        if (environment_.quitCancelled)
            environment_.quitCancelled();
    });
}

void VDQuitController::doQuit()
{
    VDLog(VDLogLevelInfo, "Quitting...");
    // Copies of the two callbacks go into the closure, so a deferred run does not touch this
    // controller.
    auto quit = [hide = environment_.hideMainWindow, terminate = environment_.terminate] {
        if (hide)
            hide();
        if (terminate)
            terminate();
    };
    if (environment_.later)
        environment_.later(std::move(quit));
    else
        quit();
}

void VDQuitController::closeOverlay(const std::string &selector)
{
    if (selector.empty())
        return;
    if (!isSelectorName(selector)) {
        VDLog(VDLogLevelWarning, "Invalid selector string: {}", VDOutside(selector));
        return;
    }
    const auto closer = closers_.find(selector);
    if (closer == closers_.end() || !closer->second) {
        // The name has passed isSelectorName here, so it is logged without VDOutside.
        VDLog(VDLogLevelWarning, "VDUIController does not respond to selector: {}", selector);
        return;
    }
    closer->second();
}
