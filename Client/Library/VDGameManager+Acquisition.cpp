// The entry of every acquisition: a store download answer, an order, a product id from the
// helper, or a re-download of a library entry. One decision says whether it may go on.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Foundation/VDSystemVersion.hpp"
#include "Client/Foundation/VDVersionComparator.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDLibraryDownloads.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLibraryShell.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <algorithm>

namespace {

// Besides naming the requested action, the presence of this key in a dictionary tells
// triggerDownloadWithDictionary that it holds response headers and not a server record, and so
// which key names to read.
const std::string actionHeader = "X-OVLCLIENT-ACTION";

// A missing key reads as an empty string, so the result can't tell "absent" from "present but
// empty". Code that cares about presence asks has() instead.
std::string field(const Platform::Dictionary &dictionary, const std::string &key)
{
    auto it = dictionary.find(key);
    return it == dictionary.end() ? std::string() : it->second.stringValue();
}

// Tests presence only: a key with an empty value still counts.
bool has(const Platform::Dictionary &dictionary, const std::string &key)
{
    return dictionary.find(key) != dictionary.end();
}

// The boolean value of a string, as the platform reads "YES", "true" or a non-zero number.
bool boolOfString(const std::string &text)
{
    // front() on an empty string is undefined, so this test comes first. It also makes an absent
    // field, which field() returns as "", read as false.
    if (text.empty())
        return false;
    // std::tolower is undefined for negative values, and a plain char may be negative for
    // non-ASCII bytes, hence the cast through unsigned char. Only the first letter is looked at,
    // so "Yes", "y" and "TRUE" all give true.
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
    if (first == 'y' || first == 't')
        return true;
    return Platform::Value(text).integerValue() != 0;
}

// Puts the headers into the same shape as a server record, so that both go through
// triggerDownloadWithDictionary. The result is a copy and may outlive the response, which matters
// when the request has to wait for the library to load.
Platform::Dictionary headerDictionary(const VDResponseHeaders &headers)
{
    Platform::Dictionary dictionary;
    for (const auto &[name, value] : headers.fields)
        dictionary[name] = value;
    return dictionary;
}

} // namespace

// Wraps one method call into a singleton request and trims the client's callbacks: the HTTP
// response is dropped, and the caller sees only the records, or the error and the error record.
// The return value is the client's answer to taking the request, not the outcome of the call, so
// callers use it to decide whether to animate the box shot at once.
bool VDGameManager::sendSingleton(const std::string_view &method, Platform::Array params,
                                  std::function<void(const Platform::Array &)> success,
                                  std::function<void(const std::optional<Platform::Error> &,
                                                     const std::optional<Platform::Dictionary> &)>
                                      failure)
{
    // Without a client the answer is false and neither callback runs, so no failure alert appears
    // for this case.
    auto client = xmlrpc();
    if (!client)
        return false;
    // The method name arrives as a view and is copied into a string here, so the request doesn't
    // depend on the lifetime of the caller's text.
    Platform::Dictionary request{{std::string(VDXMLRPCMethodKey), std::string(method)},
                                 {std::string(VDXMLRPCParamsKey), std::move(params)},
                                 {std::string(VDXMLRPCSingletonKey), true}};
    return client->XMLRPCWithSingletonDictionary(
        request, [success](const Platform::HttpResponse &, const Platform::Array &records) { success(records); },
        [failure](const Platform::HttpResponse &, const std::optional<Platform::Error> &error,
                  const std::optional<Platform::Dictionary> &record) { failure(error, record); });
}

// The action headers may arrive with the response as well as with a redirect, so both are handled
// by the same code.
void VDGameManager::downloadDidReceiveResponse(const VDStoreDownload &download, const Platform::WebResponse &response)
{
    VDLog(VDLogLevelDebug, "WK _download didReceiveResponse {}", VDOutside(download.description));
    downloadWillSendRequest(download, response);
}

// Only logs; no state of the manager changes here.
void VDGameManager::downloadDidCancel(const VDStoreDownload &download)
{
    VDLog(VDLogLevelDebug, "WK _downloadDidCancel {}", VDOutside(download.description));
}

// Turns a download begun in the store page into a request to the library. The transfer itself is
// not wanted, only its headers: "downloadfile" describes one game completely, while "orderinstall"
// names an order whose games must first be asked from the server. Any other action is logged and
// dropped.
void VDGameManager::downloadWillSendRequest(const VDStoreDownload &download, const Platform::WebResponse &response)
{
    // Cancelled before any check, so the page's own transfer stops even when the answer is then
    // ignored. The callback may be unset, and calling an empty std::function would throw.
    if (download.cancel)
        download.cancel();
    auto headers = HTTPURLResponseExtended::allHeaderFieldsClean(response);
    // Without headers there is neither an address to check nor an action to read.
    if (!headers)
        return;
    // These headers start downloads and sign users in: only the store may send them.
    if (!VDEndpoints::current()->isStoreURL(headers->url)) {
        VDLog(VDLogLevelWarning, "Ignoring download answer from {}",
              VDOutside(headers->url.empty() ? "(no address)" : headers->url));
        return;
    }
    // The value is optional. An empty optional equals no string, so an answer without the header
    // falls through to the last branch and is logged as "(null)".
    const auto action = headers->value(actionHeader);
    if (action == "downloadfile") {
        // This call may end at an alert or be put off until the library is loaded. The account
        // update below doesn't depend on its outcome.
        triggerDownloadWithDictionary(headerDictionary(*headers));
        // A missing or empty user id leaves the user manager as it is.
        if (auto uid = headers->value("X-OVLCLIENT-UID"); uid && !uid->empty())
            if (auto *manager = users())
                manager->updateWithResponseHeadersDict(headers);
    } else if (action == "orderinstall") {
        // The parameters are positional: the X-OVLCLIENT-UID value first, the X-OVLCLIENT-OID
        // value second. The loop stops at the first missing header, so the second value can't
        // slide into the first place: without the first header the list stays empty, without the
        // second it holds one entry.
        Platform::Array params;
        for (const char *key : {"X-OVLCLIENT-UID", "X-OVLCLIENT-OID"}) {
            auto value = headers->value(key);
            if (!value)
                break;
            params.emplace_back(*value);
        }
        const bool accepted = sendSingleton(
            VDXMLRPCMethodOrderDetails, std::move(params),
            [this](const Platform::Array &records) {
                // An order may hold several games. Each record goes through the whole decision by
                // itself, so a refused game doesn't hold up the others; a record that isn't a
                // dictionary is skipped.
                for (const Platform::Value &record : records)
                    if (const auto *dictionary = record.dictionary())
                        triggerDownloadWithDictionary(*dictionary);
            },
            [this](const std::optional<Platform::Error> &error, const std::optional<Platform::Dictionary> &record) {
                // The failed request concerns an order and not one game, so there is no title to
                // pass.
                showXMLRPCResultAlert(error, record, "Failed to retrieve order details.",
                                      "The information needed to download your game or games was not returned by "
                                      "the Server (%@%@).",
                                      std::nullopt);
            });
        // Runs as soon as the request is accepted, without waiting for the order details, so the
        // user sees a reaction to the click at once.
        if (accepted && context_.shell)
            context_.shell->animateBoxshotWithName(headers->value("X-OVLCLIENT-BOXSHOT").value_or(""));
        // Done whether or not the request was accepted.
        if (auto *manager = users())
            manager->updateWithResponseHeadersDict(headers);
    } else {
        VDLog(VDLogLevelWarning, "download:willSendRequest:redirectResponse: unknown action {}",
              VDOutside(action.value_or("(null)")));
    }
}

// Decides whether an acquisition may go on, and by which route. False means stop, and the reason
// has been put to the user here, so the caller just returns. True with one output set means that
// an entry of the library is to be used: a demo to push, a demo to reinstall, or a cloud entry to
// download. For a caller that passes all three outputs, true with none set means that the library
// doesn't hold the product yet.
bool VDGameManager::shouldDownload(const std::string &productID, const std::string &title, const std::string &cpuReq,
                                   const std::string &cpuArch, bool isDemo, bool demoIsFull, Game *demoToPush,
                                   Game *demoToReinstallAsPurchase, Game *cloudToDownload)
{
    // The outputs are cleared first, so an earlier value in the caller's variables can't be taken
    // for a result. A null pointer means that the caller doesn't want that output.
    for (Game *out : {demoToPush, demoToReinstallAsPurchase, cloudToDownload})
        if (out)
            out->reset();
    bool result = true;
    // Searches all entries, including those the current filter leaves out. The list is held in a
    // local because the iterators found below point into it.
    const auto content = gameController().content();
    auto existingIt = std::find_if(content.begin(), content.end(),
                                   [&](const Game &game) { return game->productID() == productID; });
    if (existingIt != content.end()) {
        const Game existing = *existingIt;
        // A known product is refused unless a branch below says otherwise; only an unlinked cloud
        // entry and a ready demo do. The order of the branches matters: a queued or running game
        // is reported as such before its cloud or demo state is looked at.
        result = false;
        const auto userID = signedInUserID();
        if (context_.downloads && context_.downloads->hasQueuedGame(*existing)) {
            if (context_.shell)
                context_.shell->showMeAlert(format("“%@” is currently downloading.", {title}),
                                            localized("Do you want to view it?"), existing, true);
        } else if (!existing->bundleID().empty() && isApplicationRunning(existing->bundleID())) {
            showAlert(format("“%@” is running.", {existing->title()}),
                      format("%@ appears to be running on this computer. Please quit the game before trying again.",
                             {existing->title()}),
                      VDLibraryAlert::Informational, existing);
        } else if (existing->isTaggedWithCloud() && (!userID || existing->userID() != *userID)) {
            // Reached when nobody is signed in and also when the entry belongs to another account,
            // for example an entry of user 12 while user 34 is signed in. The demo flag hasn't
            // been tested yet, so a demo request for such an entry ends here too.
            showAlert(format("You must be Signed In to download “%@”.", {title}),
                      localized("This game was previously purchased from Orvelle. To download it, Sign In with the "
                                "account that was used to purchase the game."),
                      VDLibraryAlert::Informational);
        } else if (!isDemo && existing->isTaggedWithCloud()) {
            // A linked cloud entry is represented by a local game that is already installed, so
            // downloading it would give the user a second copy. The message therefore tells how to
            // undo the link first.
            if (existing->isTaggedWith("linked")) {
                const std::string message = localized(
                    "If you want to download and install the game from the Cloud, you’ll first need to locate it in "
                    "My Games and use the Action menu to either “Remove Game” or “Unlink from Cloud”.");
                // The local entry is found by the cloud product it is linked to, not by its own
                // product id.
                auto local = std::find_if(content.begin(), content.end(), [&](const Game &game) {
                    return game->localCloudLinkedProductID() == productID;
                });
                if (local != content.end() && (*local)->isTaggedWithLocal()) {
                    if (context_.shell)
                        context_.shell->showMeAlert(
                            format("“%@” is already installed and Cloud Linked to your account.", {title}), message,
                            *local, false);
                } else {
                    showAlert(title, message, VDLibraryAlert::Warning);
                }
            } else {
                // The earlier branch has established that the signed-in user owns this entry.
                // Handing it back lets the caller download into it instead of adding a second
                // entry for the same product.
                if (cloudToDownload)
                    *cloudToDownload = existing;
                result = true;
            }
        } else if (!isDemo && existing->isDemoReady()) {
            // A purchase arrives while the demo of the same product is ready. The request's
            // demoIsFull flag picks the route: set, the demo entry is to be pushed to a purchase;
            // not set, it is to be reinstalled as one.
            if (demoIsFull) {
                if (demoToPush)
                    *demoToPush = existing;
            } else if (demoToReinstallAsPurchase) {
                *demoToReinstallAsPurchase = existing;
            }
            result = true;
        } else {
            // What remains is a product already held with nothing to do, for example a demo
            // requested while the signed-in user has the product as a cloud entry.
            if (context_.shell)
                context_.shell->showMeAlert(format("“%@” was found in your My Games list.", {title}),
                                            localized("Do you want to view it?"), existing, true);
        }
    }
    // Checked last, so a game that is already queued, running or listed is reported as that. Both
    // values come from the request and not from the existing entry; a value other than "ppc" or
    // "1", including an empty one, passes.
    if (result) {
        // No supported machine has a PowerPC processor.
        if (cpuReq == "ppc") {
            showAlert(localized("PowerPC games are not supported."),
                      localized("This game requires a PowerPC processor and cannot be played on this computer."),
                      VDLibraryAlert::Informational);
            result = false;
        } else if (cpuArch == "1") {
            showAlert(localized("32-bit games are not supported."),
                      localized("32-bit applications are no longer supported on macOS."),
                      VDLibraryAlert::Informational);
            result = false;
        }
        // A refusal for the processor must also withdraw the entry chosen above, so that an output
        // is only ever set together with a true result.
        if (!result)
            for (Game *out : {demoToPush, demoToReinstallAsPurchase, cloudToDownload})
                if (out)
                    out->reset();
    }
    return result;
}

// The common path for header dictionaries and server records. Both forms are read into the same
// variables, shouldDownload decides, and then the routes are tried in a fixed order: push a demo,
// reinstall a demo, ask about the macOS version, download a cloud entry, start a new game. The
// method may run again later with the same dictionary, and then decides afresh against the library
// as it is at that time.
void VDGameManager::triggerDownloadWithDictionary(const Platform::Dictionary &dictionary)
{
    // The store's page answers clicks while the library is still being read: the game may
    // have a record among those not added yet, so the request waits for them.
    if (loadingGameData_) {
        // The dictionary is captured by value because the caller's reference is gone by the time
        // the library has loaded.
        afterLoad([this, dictionary] { triggerDownloadWithDictionary(dictionary); });
        return;
    }
    const bool isHeaderSet = has(dictionary, actionHeader);
    std::string productID, title, cpuReq, cpuArch, minimumOS;
    bool isDemo = false, demoIsFull = false;
    if (isHeaderSet) {
        productID = field(dictionary, "X-OVLCLIENT-PID");
        // The title travels in base64, as header fields carry only ASCII reliably. If it can't be
        // decoded the title is empty and the request still goes on.
        title = CStrings::stringWithBase64String(field(dictionary, "X-OVLCLIENT-TITLE64")).value_or("");
        cpuReq = field(dictionary, "X-OVLCLIENT-CPUREQ");
        cpuArch = field(dictionary, "X-OVLCLIENT-CPUARCH");
        minimumOS = field(dictionary, "X-OVLCLIENT-MINOS");
        // Only the exact text "demo" counts; another or missing type is handled as a purchase.
        isDemo = field(dictionary, "X-OVLCLIENT-TYPE") == "demo";
        demoIsFull = boolOfString(field(dictionary, "X-OVLCLIENT-DEMOISFULL"));
    } else {
        // Server records are read without a minimum system version. minimumOS stays empty for
        // them, so the compatibility question further down is asked only for header requests.
        productID = field(dictionary, "ProductID");
        title = field(dictionary, "Title");
        cpuReq = field(dictionary, "CPUReq");
        cpuArch = field(dictionary, "CPUArch");
        isDemo = boolOfString(field(dictionary, serverRecordDemoKey));
        demoIsFull = boolOfString(field(dictionary, "DemoIsFull"));
    }

    Game demoToPush, demoToReinstall, cloudToDownload;
    if (!shouldDownload(productID, title, cpuReq, cpuArch, isDemo, demoIsFull, &demoToPush, &demoToReinstall,
                        &cloudToDownload))
        return;
    // Both demo routes leave before the version check, so the compatibility question isn't asked
    // for them.
    if (demoToPush) {
        pushDemoToPurchase(demoToPush);
        return;
    }
    if (demoToReinstall) {
        reinstallDemoAsPurchase(demoToReinstall);
        return;
    }
    if (!minimumOS.empty()) {
        // The context may supply its own version source; the system's version is used when it
        // doesn't.
        const std::string running =
            context_.systemVersionString ? context_.systemVersionString() : VDSystemVersionString();
        // Asks only when the required version is the newer one: a minimum of 14.0 on a Mac running
        // 13.6 asks, while equal versions go straight on.
        if (VDVersionComparator::defaultComparator().compareVersion(minimumOS, running) > 0) {
            VDLibraryAlert question;
            question.title = format("This game may not be compatible with macOS %@.", {running});
            question.message = format(
                "“%@” requires a Mac running macOS %@ or later. Please check the Requirements for more details.",
                {title, minimumOS});
            question.defaultButton = localized("Continue Download");
            question.cancelButton = localized("Cancel");
            question.style = VDLibraryAlert::Informational;
            question.modal = true;
            question.completion = [this, dictionary](std::int64_t response) {
                // 1000 is the answer for the default button, "Continue Download". With any other
                // answer the request ends without a change to the library.
                if (response != 1000)
                    return;
                Platform::Dictionary again = dictionary;
                // Removing the minimum version marks the question as answered: the second run
                // finds it empty and passes the check, where it would otherwise ask again without
                // end. The second run also repeats shouldDownload, so a game added while the
                // question was open is noticed.
                again.erase("X-OVLCLIENT-MINOS");
                triggerDownloadWithDictionary(again);
            };
            alert(std::move(question));
            return;
        }
    }
    if (cloudToDownload) {
        // Uses the existing entry; installGame takes the "cloud" and "hidden" tags off once the
        // server has answered.
        installGame(cloudToDownload);
        if (isHeaderSet && context_.shell)
            context_.shell->animateBoxshotWithName(field(dictionary, "X-OVLCLIENT-BOXSHOT"));
        return;
    }
    startNewGameDownload(dictionary, isHeaderSet, productID, title, isDemo, cpuReq, cpuArch);
}

// Builds an entry for a product the library doesn't hold, but adds it to the list only when the
// server's product details arrive, so a failed request leaves nothing behind. Headers supply the
// box shots and the badge but no application type; server records supply the type but no pictures.
void VDGameManager::startNewGameDownload(const Platform::Dictionary &dictionary, bool isHeaderSet,
                                         const std::string &productID, const std::string &title, bool isDemo,
                                         const std::string &cpuReq, const std::string &cpuArch)
{
    Game game = VDGame::createWithProductID(
        productID, title, isDemo, isHeaderSet ? std::string() : field(dictionary, "AppType"),
        isHeaderSet ? field(dictionary, "X-OVLCLIENT-BOXSHOT") : std::string(),
        isHeaderSet ? field(dictionary, "X-OVLCLIENT-BOXSHOT2X") : std::string(),
        isHeaderSet ? field(dictionary, "X-OVLCLIENT-BADGE") : std::string(), cpuReq, cpuArch);
    // Primordial is one of the states from which triggerDownloadWithGame lets a download start,
    // and updateGame answers it with a full install.
    game->setStatus(std::string(VDGameStatus::Primordial));
    const bool accepted = sendSingleton(
        VDXMLRPCMethodProductDetails, Platform::Array{productID},
        [this, game](const Platform::Array &records) {
            // Checked again because time has passed since shouldDownload. Two quick clicks on a
            // new product both pass that check, as neither has an entry yet; the first answer adds
            // the game and the second stops here, so the product isn't listed or queued twice.
            if (containsGameWithProductID(game->productID())) {
                VDLog(VDLogLevelInfo, "New game found in backing store (pid = {} title = {})",
                      game->productID(), VDOutside(game->title()));
                return;
            }
            // An empty answer isn't treated as a failure: the game is added with what the request
            // told about it.
            if (!records.empty())
                if (const auto *record = records.front().dictionary())
                    game->updateWithXMLRPCDictionary(*record);
            gameController().addGameToContent(game);
            // On the next turn, unless the manager (and with it its list) is gone by then.
            Platform::MainQueue::async([this, alive = alive_] {
                if (*alive)
                    gameController().rearrangeObjects();
            });
            // Queued after it was added to the list: shouldDownload looks a product up in the list
            // before it asks the queue, so a repeated request is recognised as "currently
            // downloading" only if the entry is there.
            if (context_.downloads)
                context_.downloads->queueGame(game);
        },
        productDetailsFailure(game));
    if (accepted && isHeaderSet && context_.shell)
        context_.shell->animateBoxshotWithName(field(dictionary, "X-OVLCLIENT-BOXSHOT"));
}

std::function<void(const std::optional<Platform::Error> &, const std::optional<Platform::Dictionary> &)>
VDGameManager::productDetailsFailure(const Game &game)
{
    // The handler keeps its own copy of the game handle and reads the title when the failure
    // arrives. Requests for new and for existing entries share it.
    return [this, game](const std::optional<Platform::Error> &error, const std::optional<Platform::Dictionary> &record) {
        showXMLRPCResultAlert(error, record, "Failed to retrieve product details.",
                              "The information needed to download %@ was not returned by the Server (%@).",
                              game->title());
    };
}

// Downloads a game that already has an entry, unlike startNewGameDownload, which creates one. The
// tag changes are made only after the server has answered and the checks have passed, so a failed
// request leaves a cloud game tagged as it was.
void VDGameManager::triggerDownloadWithGame(const Game &game, const std::vector<std::string> &addTags,
                                            const std::vector<std::string> &removeTags)
{
    if (!game || !containsGameWithProductID(game->productID()))
        return;
    sendSingleton(
        VDXMLRPCMethodProductDetails, Platform::Array{game->productID()},
        [this, game, addTags, removeTags](const Platform::Array &records) {
            // Tested when the answer arrives, since the state may have changed while the request
            // was under way. Only a nil or primordial status or a missing game may start a
            // download; if an earlier click has already moved the game on, the later answer ends
            // in this alert.
            if (!(game->isStatusNil() || game->isStatusPrimordial() || game->isMissing())) {
                VDLog(VDLogLevelWarning, "Download error for PID {} (status = {})", game->productID(), game->status());
                showAlert(format("“%@” is not ready to be downloaded.", {game->title()}),
                          format("The game can’t be downloaded at this time due to an invalid status (error %d %@).",
                                 {"502", game->status()}),
                          VDLibraryAlert::Informational);
                return;
            }
            // The entry may have been removed during the request; queueing it now would download a
            // game that no list shows.
            if (!containsGameWithProductID(game->productID())) {
                VDLog(VDLogLevelWarning, "Existing game not found in backing store (pid = {} title = {})",
                      game->productID(), VDOutside(game->title()));
                return;
            }
            if (!records.empty())
                if (const auto *record = records.front().dictionary())
                    game->updateWithXMLRPCDictionary(*record);
            // Tested after the update, because the fresh record may have brought the processor
            // requirement. The game then stays a cloud entry, the requested tag changes aren't
            // made and nothing is queued.
            if (game->isTaggedWithCPUDisabled()) {
                cpuDisabledForGame(game);
                game->addTag("cloud");
                return;
            }
            // Additions come before removals, so a tag named in both lists ends up removed.
            for (const std::string &tag : addTags)
                game->addTag(tag);
            for (const std::string &tag : removeTags)
                game->removeTag(tag);
            if (context_.shell && (context_.shell->currentView() == 3 || context_.shell->currentView() == 0)) {
                Platform::MainQueue::async([this, alive = alive_] {
                    if (*alive)
                        gameController().rearrangeObjects();
                });
            }
            if (context_.downloads)
                context_.downloads->queueGame(game);
        },
        productDetailsFailure(game));
}

// Starts from a bare product id: the server is asked for a download record, which is then handled
// like a record of an order. Since one product was asked for, only the first record is used, and
// an empty answer does nothing.
void VDGameManager::triggerDownloadWithProductID(const std::string &productID)
{
    sendSingleton(
        VDXMLRPCMethodProductDownloadRecord, Platform::Array{productID},
        [this](const Platform::Array &records) {
            if (!records.empty())
                if (const auto *record = records.front().dictionary())
                    triggerDownloadWithDictionary(*record);
        },
        [this](const std::optional<Platform::Error> &error, const std::optional<Platform::Dictionary> &record) {
            showXMLRPCResultAlert(error, record, "Failed to retrieve order details.",
                                  "The information needed to download your game or games was not returned by the "
                                  "Server (%@%@).",
                                  std::nullopt);
        });
}
