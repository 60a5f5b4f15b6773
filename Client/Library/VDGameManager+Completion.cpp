// The ends of downloads, installs and removals, the ready-to-play step, and the sign-in
// exchange that resumes an operation once the user has signed in on the store page.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/NSNotificationCenterEx.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDLibraryDownloads.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLibraryInstalls.hpp"
#include "Client/Library/VDLibraryShell.hpp"
#include "Client/Server/VDAlertSink.hpp"

#include <algorithm>
#include <array>

namespace {

// The operations that may be resumed after sign-in. The store echoes the pair back in a
// response header, so it only ever selects one of these, never arbitrary code.
struct ResumeEntry {
    // The class name and selector are plain text keys compared with the strings of a request. No
    // class or method is looked up by them at run time.
    const char *className;
    const char *selector;
    // Either manager may be null, so an entry that needs one tests it before the call and
    // otherwise does nothing.
    void (*perform)(VDGameManager &manager, const VDGameManager::Game &game, VDLibraryDownloads *downloads,
                    VDLibraryInstalls *installs);
};

const std::array<ResumeEntry, 3> resumeTable{{
    {"VDGameManager", "applyPurchaseForDemo:",
     [](VDGameManager &manager, const VDGameManager::Game &game, VDLibraryDownloads *, VDLibraryInstalls *) {
         manager.applyPurchaseForDemo(game);
     }},
    {"VDDownloadManager", "queueGame:",
     [](VDGameManager &, const VDGameManager::Game &game, VDLibraryDownloads *downloads, VDLibraryInstalls *) {
         if (downloads)
             downloads->queueGame(game);
     }},
    {"VDInstallManager", "reinstallFromDMGForGame:",
     [](VDGameManager &, const VDGameManager::Game &game, VDLibraryDownloads *, VDLibraryInstalls *installs) {
         if (installs)
             installs->reinstallFromDMGForGame(game);
     }},
}};

// Both names must match the same entry: "VDInstallManager" with "queueGame:" gives null. The
// pointer returned stays valid, because the table lives as long as the program.
const ResumeEntry *resumeEntry(const std::string &className, const std::string &selector)
{
    for (const ResumeEntry &entry : resumeTable)
        if (className == entry.className && selector == entry.selector)
            return &entry;
    return nullptr;
}

} // namespace

// A finished download goes straight on to installing from its image. Without an install manager
// the record stays as it is.
void VDGameManager::downloadComplete(const Game &game)
{
    if (context_.installs)
        context_.installs->installFromDMGForGame(game);
}

// The order of the tests decides. A record already tagged "cloud" only loses its status, and a
// purchase without that tag gains it and stays in the list. A demo whose download failed is left
// untouched, and whatever remains is obliterated, such as a demo stopped in another state.
void VDGameManager::downloadKill(const Game &game)
{
    if (game->isTaggedWithCloud()) {
        game->removeStatus();
    } else if (game->isTaggedWithPurchase()) {
        game->addTag("cloud");
        game->setStatus(Platform::Value());
    } else if (!(game->isTaggedWithDemo() && game->isDownloadFail())) {
        gameController().obliterateGame(game);
    }
    gameController().rearrangeObjects();
    // Posted for every outcome above, after the list has been rearranged, with a null object when
    // there is no download manager.
    NSNotificationCenterEx::postNotificationOnMainThreadName(
        center(), "VDDownloadQueue", context_.downloads ? context_.downloads->queueNotificationObject() : nullptr, {});
}

// The self-installer test comes first, so a demo that is a self-installer gets DownloadFinish and
// not DemoReady. The status must be set before readyToPlayComplete is called, as that method
// chooses its branch by the record's state.
void VDGameManager::installComplete(const Game &game)
{
    game->removeTag("cloud");
    if (game->isSelfInstaller())
        game->setStatus(std::string(VDGameStatus::DownloadFinish));
    else if (game->isTaggedWithDemo())
        game->setStatus(std::string(VDGameStatus::DemoReady));
    else
        game->setStatus(std::string(VDGameStatus::GameReady));
    readyToPlayComplete(game);
}

// Takes one of two ways: a ready game is announced and the user is asked about its archive, while
// a self-installer is announced and then started. A record in neither state passes through without
// effect.
void VDGameManager::readyToPlayComplete(const Game &game)
{
    if (game->isReady()) {
        // The sentence is looked up for translation with its placeholder still in it, and the
        // title is filled in afterwards, so the key is the same for all games. With the title
        // "Chess" the first reads "Your purchase of “Chess” is now ready to play!".
        const std::string text = game->isGameReady() ? "Your purchase of “%@” is now ready to play!"
                                                     : "The demo of “%@” is now ready to play!";
        deliverNotification(VDFillAlertFormat(localizedDefault(text), {game->title()}), game,
                            "AppNotifyDownloadReady");
        VDLibraryAlert question;
        question.title = format("“%@” is ready to play. Do you want to remove the download archive?", {game->title()});
        question.message = localized("Removing the download archive reduces the space used on your disk.");
        question.defaultButton = localizedDefault("Remove");
        question.cancelButton = localizedDefault("Keep");
        question.suppressionKey = "RemindRemoveDMGsSOC";
        question.suppressionQueue = readyToPlayQueueName;
        question.iconGame = game;
        question.style = VDLibraryAlert::Informational;
        auto *installs = context_.installs;
        // The answer may come after this method has returned, so the closure holds its own copy of
        // the record and the install manager's pointer, not the manager itself. Any response other
        // than 1000 keeps the archive.
        question.completion = [installs, game](std::int64_t response) {
            if (response == 1000 && installs)
                installs->removeDMGForGame(game);
        };
        alert(std::move(question));
    } else if (game->isSelfInstallerReadyForInstall()) {
        deliverNotification(VDFillAlertFormat(localizedDefault("Your download of “%@” is complete."), {game->title()}),
                            game, "AppNotifyDownloadReady");
        if (context_.installs)
            context_.installs->installFromSelfInstallerForGame(game);
    }
}

void VDGameManager::removeDMGComplete(const Game &) {}

// A purchase stays in the list as a "cloud" record with an empty status, so it can still be found
// there after its files are gone. Records of other kinds are obliterated.
void VDGameManager::removeFilesComplete(const Game &game)
{
    if (game->isTaggedWithPurchase()) {
        game->addTag("cloud");
        game->setStatus(Platform::Value());
        gameController().rearrangeObjects();
    } else {
        gameController().obliterateGame(game);
    }
}

void VDGameManager::XAPIRequestLoginFromManager(const std::string &className, const std::string &selector,
                                                const Game &game)
{
    // The pair is checked against the same table that XAPICallbackAction uses, so the user is not
    // sent to sign in for an operation that would be refused on return.
    if (!game || !resumeEntry(className, selector)) {
        VDLog(VDLogLevelWarning, "No sign-in resume for {} {}", className, selector);
        return;
    }
    showAlert(localized("You must log in to your Orvelle account to perform this action."), localized(" "),
              VDLibraryAlert::Informational);
    if (context_.shell)
        context_.shell->switchMainViewToWebWithURL(std::nullopt);
    // The record travels as its GUID: stable, and meaningful only among our own records.
    const auto parameter = CStrings::base64StringWithString(className + "," + selector + "," + game->GUID());
    if (parameter && context_.shell)
        context_.shell->XAPIRequest("loginrequired", "VDGameManagerAction", *parameter);
}

// Takes the text made by XAPIRequestLoginFromManager apart again and runs the table entry it names
// on the record with that GUID. Text that does not decode is ignored.
void VDGameManager::XAPICallbackAction(const std::string &parameter)
{
    const auto text = CStrings::stringWithBase64String(parameter);
    if (!text)
        return;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at each comma and keeps empty parts: "a,b,c" has commas at 1 and 3 and gives three
    // parts, and "a,b," gives a third that is empty. The last part is added before the loop ends.
    for (;;) {
        const auto comma = text->find(',', start);
        parts.push_back(text->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // A GUID containing a comma would make four parts and be dropped here. An empty one is refused
    // because it would match the first record that has no GUID.
    if (parts.size() != 3 || parts[2].empty())
        return;
    const ResumeEntry *entry = resumeEntry(parts[0], parts[1]);
    if (!entry) {
        VDLog(VDLogLevelWarning, "Refusing sign-in resume of {} {}", VDOutside(parts[0]),
              VDOutside(parts[1]));
        return;
    }
    // Looks only among the records as the list arranges them now, and does nothing if the GUID is
    // not there. Returning right after the operation ends the walk, since the operation may change
    // the list.
    for (const Game &game : gameController().arrangedObjects()) {
        if (game->GUID() == parts[2]) {
            entry->perform(*this, game, context_.downloads, context_.installs);
            return;
        }
    }
}

bool VDGameManager::containsGameWithProductID(const std::string &productID) const
{
    // Without this test an empty ID would match a record that has no product ID.
    if (productID.empty())
        return false;
    const auto content = gameController().content();
    return std::any_of(content.begin(), content.end(),
                       [&](const Game &game) { return game->productID() == productID; });
}

bool VDGameManager::containsGameTaggedWith(const std::string &tag) const
{
    // An empty tag is answered with false before any record is asked.
    if (tag.empty())
        return false;
    const auto content = gameController().content();
    return std::any_of(content.begin(), content.end(), [&](const Game &game) { return game->isTaggedWith(tag); });
}
