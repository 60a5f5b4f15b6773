#pragma once
// The alert family every dialog of the application goes through. Each request takes the
// next process-wide serial number and is logged at level 4 on the caller's thread before
// it appears. A suppression key lets the user tick "do not show again": the answer is
// then kept in the user defaults under the key, and later requests with that key are
// decided without asking. Callable from any thread; the alert itself, its answer and the
// completion handler live on the main thread — except for a remembered YES, whose handler
// runs with 1000 on the caller's thread before the call returns. A remembered NO (keys
// ending in "SOC") calls nothing.
//
// Empty strings stand for "none": a title, key or button title that is empty is left out.
// Answers are 1000, 1001 and 1002 for the first, second and third button. Escape, Ctrl+W and
// the window manager's close answer the button that changes nothing, whichever place it has
// ("Stay Offline" before "Relaunch", "Cancel" before "Reset"); where every button acts, they
// leave the alert open.

#include "Platform/Core/Error.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <gdkmm/paintable.h>
#include <gdkmm/texture.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace Extensions {

// Alert styles as the family receives them; other values show as informational.
enum : unsigned { VDAlertStyleWarning = 0, VDAlertStyleInformational = 1, VDAlertStyleCritical = 2 };

using AlertCompletionHandler = std::function<void(std::int64_t response)>;
// A texture, or a picture drawn once made (Platform/UI/PicturePaintable.hpp).
using AlertIcon = Glib::RefPtr<Gdk::Paintable>;

// Collects the alerts shown with it, so that once one of them is decided for good the
// others are ended too. Owned by the caller; used on the main thread only.
struct AlertSuppressionQueue {
    std::vector<std::uint64_t> alerts;
};
using AlertQueue = std::shared_ptr<AlertSuppressionQueue>;

// What the buttons' titles cannot tell (see VDAlertButtonRoles): the button whose answer
// destroys something though its title does not say so (an "OK" that deletes a game's files
// to reinstall it). Unset: told by the titles.
struct AlertButtonRoles {
    std::optional<std::size_t> destructiveButton;
};

// The full form. A null window shows a modal dialog of its own.
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &otherButtonTitle, const std::string &suppressionKey,
                   AlertQueue suppressionQueue, AlertIcon icon, unsigned style, Gtk::Window *window,
                   AlertCompletionHandler completionHandler);
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &otherButtonTitle, const std::string &suppressionKey,
                   AlertQueue suppressionQueue, AlertIcon icon, unsigned style, Gtk::Window *window,
                   AlertButtonRoles roles, AlertCompletionHandler completionHandler);
// No queue; a null window means VDMainWindow.
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &otherButtonTitle, const std::string &suppressionKey, AlertIcon icon,
                   unsigned style, Gtk::Window *window, AlertCompletionHandler completionHandler);
// The rest show on VDMainWindow (a modal dialog while there is none).
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &suppressionKey, AlertQueue suppressionQueue, AlertIcon icon,
                   unsigned style, AlertCompletionHandler completionHandler);
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   const std::string &suppressionKey, AlertIcon icon, unsigned style,
                   AlertCompletionHandler completionHandler);
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, AlertIcon icon, unsigned style,
                   AlertCompletionHandler completionHandler);
// Informational.
void showWithTitle(const std::string &title, const std::string &message,
                   const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                   AlertCompletionHandler completionHandler);
// A single OK button and no handler.
void showWithTitle(const std::string &title, const std::string &message, AlertIcon icon, unsigned style);
void showWithTitle(const std::string &title, const std::string &message, unsigned style);

// A question the user has just asked for (quitting, say), on VDMainWindow: it stays in front,
// and alerts raised in the background meanwhile wait behind it until it is answered.
void askWithTitle(const std::string &title, const std::string &message, const std::string &defaultButtonTitle,
                  const std::string &cancelButtonTitle, unsigned style, AlertCompletionHandler completionHandler);

// Always modal, even while the main window exists.
void showInfoModalWithTitle(const std::string &title, const std::string &message,
                            const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                            AlertCompletionHandler completionHandler);
void showCriticalModalWithTitle(const std::string &title, const std::string &message,
                                const std::string &defaultButtonTitle, const std::string &cancelButtonTitle,
                                AlertCompletionHandler completionHandler);

// An error value as an alert: its description as the title. No error: nothing at all.
void showWithError(const std::optional<Platform::Error> &error, unsigned style, Gtk::Window *window);
void showWithError(const std::optional<Platform::Error> &error);

// Keeps the answer under the key when the check box was ticked: YES for the first
// button, NO for other answers but the third when the key ends in "SOC".
void saveSuppressionKey(const std::string &suppressionKey, std::int64_t response, bool suppressionChecked);

} // namespace Extensions
