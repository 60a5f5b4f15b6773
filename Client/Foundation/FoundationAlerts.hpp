#pragma once
// The alerts the foundation services show (install folder, data folder, damaged bundle),
// behind a small interface so that the services do not depend on how alerts are drawn.
// The application installs the real presenter with setShared(); until then alerts are only
// logged. Tests install a recording one.

#include "Client/Foundation/VDAlertStrings.hpp"
#include "Platform/Core/Error.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Texts of the message catalogue that these services show: the catalogue's constants, read
// when the alert is made, so a loaded catalogue gives the user's language. Before the
// catalogue is loaded a text reads as its English key.
namespace FoundationAlertStrings {

class CatalogueText {
  public:
    constexpr explicit CatalogueText(const std::string &constant) : constant_(&constant) {}
    operator std::string() const;

  private:
    const std::string *constant_;
};

inline const CatalogueText damagedAppTitle{VDAlertThisApplicationAppearsToBeDamagedOrIncomplete};
inline const CatalogueText damagedAppMessage{VDAlertWeRecommendThatYouDeleteThisCopyOf};
inline const CatalogueText installFolderUnknownErrorTitle{VDAlertAnUnknownErrorOccurredWhileTryingToChange};
inline const CatalogueText installFolderUnknownErrorMessage{
    VDAlertIfTheProblemPersistsContactCustomerSupport};
inline const CatalogueText folderExistsTitle{VDAlertAFolderAlreadyExistsAtThatLocation};
inline const CatalogueText folderExistsMessage{VDAlertRenameOrDeleteThatFolderAndTryAgain};
inline const CatalogueText nonEmptyFolderExistsTitle{VDAlertANonEmptyFolderAlreadyExistsAtThat};
inline const CatalogueText nonEmptyFolderExistsMessage{VDAlertRenameDeleteOrRemoveTheContentsOfThat};
inline const CatalogueText installFolderMovedTitle{VDAlertTheOrvelleInstallFolderHasBeenMoved};
inline const CatalogueText installFolderMovedMessage{VDAlertItsNowInTheFolder};
inline const CatalogueText noChangesTitle{VDAlertNoChangesWereMade};
inline const CatalogueText defaultLocationMessage{VDAlertTheOrvelleFolderIsAtTheDefaultLocation};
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
