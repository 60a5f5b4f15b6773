#pragma once
// The alerts the foundation services show (install folder, data folder, damaged bundle),
// behind a small interface so that the services do not depend on how alerts are drawn.
// The application installs the real presenter with setShared(); until then alerts are only
// logged. Tests install a recording one.

#include "Platform/Core/Error.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Texts of the message catalogue that these services show, in English (the catalogue's keys).
namespace FoundationAlertStrings {
inline constexpr const char *damagedAppTitle = "This application appears to be damaged or incomplete.";
inline constexpr const char *damagedAppMessage =
    "We recommend that you delete this copy of the Orvelle application and download a fresh copy from our "
    "website. If the problem persists, please contact Customer Support (error %d)\n";
inline constexpr const char *installFolderUnknownErrorTitle =
    "An unknown error occurred while trying to change the installation folder.";
inline constexpr const char *installFolderUnknownErrorMessage =
    "If the problem persists contact Customer Support.";
inline constexpr const char *folderExistsTitle = "A '%@' folder already exists at that location.";
inline constexpr const char *folderExistsMessage = "Rename or delete that folder and try again.";
inline constexpr const char *nonEmptyFolderExistsTitle =
    "A non-empty '%@' folder already exists at that location.";
inline constexpr const char *nonEmptyFolderExistsMessage =
    "Rename, delete, or remove the contents of that folder and try again.";
inline constexpr const char *installFolderMovedTitle = "The Orvelle install folder has been moved.";
inline constexpr const char *installFolderMovedMessage = "It's now in the '%@' folder.";
inline constexpr const char *noChangesTitle = "No changes were made.";
inline constexpr const char *defaultLocationMessage = "The 'Orvelle' folder is at the default location.";
// Not a catalogue entry: appended to the data-folder failure alert.
inline constexpr const char *homeFolderNote =
    "Note: This error occurs when there‘s a problem creating a directory in your Home folder. If the "
    "problem persists, please contact Customer Support.";
} // namespace FoundationAlertStrings

// Replaces the single placeholder ("%@" or "%d") of a catalogue text.
std::string VDFillPlaceholder(const std::string &text, const std::string &value);

class FoundationAlerts {
  public:
    enum Style : unsigned { Warning = 0, Informational = 1, Critical = 2 };
    // 1000 default button, 1001 cancel button, 1002 other button.
    using CompletionHandler = std::function<void(int answer)>;

    struct Request {
        std::string title;
        std::optional<std::string> message;
        std::string defaultButtonTitle; // empty: the single OK button
        std::string cancelButtonTitle;
        std::string otherButtonTitle;
        Style style = Informational;
    };

    virtual ~FoundationAlerts() = default;

    // Shows the alert on the main thread; callable from any thread.
    virtual void show(const Request &request, CompletionHandler completion = {}) = 0;
    // The error form of the alert facility.
    virtual void showWithError(const Platform::Error &error) = 0;
    // A modal error alert drawn directly (not through the alert facility), whose informative
    // text is the given one. Called on the main thread; `closed` runs when it is dismissed.
    virtual void showDirectError(const Platform::Error &error, const std::string &informativeText,
                                 std::function<void()> closed) = 0;
    // Asks the application to quit (after a fatal alert).
    virtual void terminateApplication() = 0;

    // The installed presenter; a logging one until setShared() is called.
    static std::shared_ptr<FoundationAlerts> shared();
    static void setShared(std::shared_ptr<FoundationAlerts> alerts);
};
