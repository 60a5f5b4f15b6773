// Instance and library loading: read every archive of the Products folder, sort out bad and
// duplicate files, put the records into the game list, then repair what an interrupted run
// left behind.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Library/VDCategoryTags.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Library/VDArchiveFolderReadAhead.hpp"
#include "Client/Library/VDArchiveFolderReader.hpp"
#include "Client/Library/VDLibraryDownloads.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLibraryInstalls.hpp"
#include "Client/Library/VDLoadSettlement.hpp"
#include "Client/Server/VDShowXMLRPCResultAlert.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/FileSizes.hpp"
#include "Platform/System/LocalProgram.hpp"
#include "Platform/System/TreeRemoval.hpp"
#include "Platform/System/Workspace.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Null until awakeFromNib has run, and null again once the registered manager is destroyed, so
// users of sharedManager() must be ready for null.
std::atomic<VDGameManager *> sharedInstance{nullptr};

// lstat reads the date of a link itself, not of its target. Seconds and nanoseconds are joined
// into one number: 10 s and 500000000 ns give 10.5. The callers treat a missing date as "not
// expired" and keep the item.
std::optional<Platform::Date> modificationDate(const fs::path &path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return Platform::Date{static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9};
}

void removeQuietly(const fs::path &path)
{
    Platform::TreeRemoval::remove(path);
}

// Builds 32 random hexadecimal digits in groups of 8, 4, 4, 4 and 12. Masking with 15 keeps the
// index within the 16 characters of the table. The engine is seeded once per thread, so no lock is
// needed. Uniqueness is only likely here; generateGUID checks it against the list.
std::string randomGloballyUniqueString()
{
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int group : {8, 4, 4, 4, 12}) {
        if (!text.empty())
            text += '-';
        for (int i = 0; i < group; ++i)
            text += hex[engine() & 15];
    }
    return text;
}

} // namespace

VDGameManager::VDGameManager(VDGameManagerContext context) : context_(std::move(context)) {}

// The flag is cleared first, so that callbacks still waiting, such as a removal posted to the main
// queue, find it false and leave the manager alone.
VDGameManager::~VDGameManager()
{
    *alive_ = false;
    if (!workspaceObservers_.empty())
        for (int token : workspaceObservers_)
            workspace().removeObserver(token);
    VDGameManager *self = this;
    // Clears the shared pointer only if it still names this manager; one that registered itself
    // later stays in place.
    sharedInstance.compare_exchange_strong(self, nullptr);
}

VDGameManager *VDGameManager::sharedManager()
{
    return sharedInstance.load();
}

// Registers the manager as the shared one and subscribes to login, logout and application events.
// It can run more than once: earlier registrations are dropped before new ones are made.
void VDGameManager::awakeFromNib()
{
    sharedInstance = this;
    const auto now = clock().now();
    updateCloudsTime = updateDemoPricingTime = updateSoftwareTime = updateCPUDisabledTime = now;
    observers_.clear();
    observers_.emplace_back(center(), center().addObserver(VDUserLoginNotification,
                                                           [this](const auto &note) { onUserLogin(note); }));
    observers_.emplace_back(center(), center().addObserver(VDUserLogoutNotification,
                                                           [this](const auto &note) { onUserLogout(note); }));
    // The old tokens must be removed before the list is overwritten; without them the earlier
    // observers could no longer be unregistered, and one launch would be reported twice.
    for (int token : workspaceObservers_)
        workspace().removeObserver(token);
    workspaceObservers_ = {
        workspace().addLaunchObserver([this](const Platform::RunningApplication &app) { appLaunched(app); }),
        workspace().addTerminationObserver(
            [this](const Platform::RunningApplication &app) { appTerminated(app); })};
}

// ---- Context -------------------------------------------------------------------------

Platform::UserDefaults &VDGameManager::defaults() const
{
    // An object set in the context wins over the process-wide one. clock(), center(), xmlrpc() and
    // users() below follow the same rule.
    return context_.defaults ? *context_.defaults : Platform::UserDefaults::standardUserDefaults();
}

Platform::Clock &VDGameManager::clock() const
{
    return context_.clock ? *context_.clock : Platform::Clock::system();
}

Platform::NotificationCenter &VDGameManager::center() const
{
    return context_.center ? *context_.center : Platform::NotificationCenter::defaultCenter();
}

std::shared_ptr<VDXMLRPCClient> VDGameManager::xmlrpc() const
{
    return context_.xmlrpc ? context_.xmlrpc : VDXMLRPCClient::sharedClient();
}

VDUserManager *VDGameManager::users() const
{
    return context_.users ? context_.users : VDUserManager::sharedManager();
}

bool VDGameManager::isLoggedIn() const
{
    auto *manager = users();
    // Having no user manager at all counts as not being logged in.
    return manager && manager->isLoggedIn();
}

std::optional<std::string> VDGameManager::signedInUserID() const
{
    // This test also covers the pointer: isLoggedIn() is true only if users() gave a manager,
    // which the last line dereferences.
    if (!isLoggedIn())
        return std::nullopt;
    return users()->userID();
}

// Without an install manager in the context, the local program test alone decides. A missing path
// is never an application.
bool VDGameManager::isApplicationAtURL(const std::optional<std::string> &path) const
{
    if (!path)
        return false;
    // Besides bundles, what a Linux desktop runs: desktop entries, AppImages, executables.
    return (context_.installs && context_.installs->isApplicationAtURL(path)) ||
           Platform::LocalProgram::kindOf(*path) != Platform::LocalProgram::Kind::None;
}

// ---- Loading -------------------------------------------------------------------------

void VDGameManager::loadGameData()
{
    // The records have to be in the list first, because the audit passes take their games from the
    // list's content.
    loadAllGames();
    auditGameData();
}

// Works in stages on two parallel lists: items holds the sorted paths and reads holds the result
// for the same index. Slots are filled from the read-ahead where possible, the gaps are then read
// from the pack or the folder, and only the full set is settled into the game list.
void VDGameManager::loadAllGames()
{
    VDLog(VDLogLevelInfo, "loadAllGames");
    const auto folder = productsFolder();
    const auto items = listArchiveFolder(folder);
    // Moving the read-ahead out of the context makes it serve one load only. A second load finds
    // null there and reads the folder afresh.
    auto ahead = std::move(context_.readAhead);
    auto reads = takeReadAhead(folder, items, ahead);
    const auto pack = openProductsPack(folder, productsPackFile(), ahead);
    // The empty stop token means that this read cannot be cancelled.
    readMissingArchiveFolderItems(items, reads, 0, items.size(), {}, pack.get());
    settleArchiveFolderItems(items, std::move(reads));
}

std::optional<std::string> VDGameManager::productsFolder() const
{
    return context_.folders.productsDirectory ? context_.folders.productsDirectory() : std::nullopt;
}

// A missing folder, or one that cannot be opened, gives an empty list. An error part-way ends the
// walk and keeps the names found so far. Names that begin with a dot are left out.
std::vector<std::string> VDGameManager::listArchiveFolder(const std::optional<std::string> &folder)
{
    // Plain strings: a path object would keep a list of its components per file.
    std::vector<std::string> items;
    if (folder) {
        std::error_code error;
        for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (!name.empty() && name.front() != '.')
                items.push_back(it->path().string());
        }
    }
    // A defined order, so that "the one listed first" means the same on every file system
    // (all in one folder: the order of the names).
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<std::optional<VDArchiveFolderItem>>
VDGameManager::takeReadAhead(const std::optional<std::string> &folder, const std::vector<std::string> &items,
                             std::shared_ptr<VDArchiveFolderReadAhead> ahead)
{
    // Results read ahead for a different folder are not used. The fallback still has one empty
    // slot per item, because the later steps index both lists together.
    if (ahead && folder && ahead->folder() == *folder)
        return ahead->take(items);
    return std::vector<std::optional<VDArchiveFolderItem>>(items.size());
}

std::optional<std::string> VDGameManager::productsPackFile() const
{
    return context_.folders.productsPack ? context_.folders.productsPack() : std::nullopt;
}

// Prefers the pack that the read-ahead already has open for this folder, and otherwise opens one.
// A null result is allowed and means that the items are read without a pack.
std::shared_ptr<VDArchivePackUse>
VDGameManager::openProductsPack(const std::optional<std::string> &folder, const std::optional<std::string> &pack,
                                const std::shared_ptr<VDArchiveFolderReadAhead> &ahead)
{
    if (ahead && folder && ahead->folder() == *folder && ahead->packUse())
        return ahead->packUse();
    if (!folder || !pack)
        return nullptr;
    return std::make_shared<VDArchivePackUse>(Platform::FolderPack::open(*pack, *folder));
}

// Fills the empty slots in the half-open range from begin to end; filled slots are not read again.
// The range must lie within both lists.
void VDGameManager::readMissingArchiveFolderItems(const std::vector<std::string> &items,
                                                  std::vector<std::optional<VDArchiveFolderItem>> &reads,
                                                  std::size_t begin, std::size_t end, std::stop_token stop,
                                                  VDArchivePackUse *pack)
{
    // What was not read ahead, or changed since, is read now.
    std::vector<std::string> rest;
    // Remembers where each path came from. If slots 1 and 3 are empty, rest holds two paths and
    // restAt holds 1 and 3, so results 0 and 1 go back to slots 1 and 3. This relies on getting
    // one result per path in the same order.
    std::vector<std::size_t> restAt;
    for (std::size_t index = begin; index < end; ++index)
        if (!reads[index]) {
            rest.push_back(items[index]);
            restAt.push_back(index);
        }
    auto restReads = VDReadArchiveFolderItems(rest, std::move(stop), pack);
    for (std::size_t index = 0; index < rest.size(); ++index)
        reads[restAt[index]] = std::move(restReads[index]);
}

// Runs the repairs in the order of their table, each one finished before the next is asked for its
// pass, so a later repair sees what an earlier one changed.
void VDGameManager::auditGameData()
{
    for (const auto repair : auditRepairs)
        runWhole((this->*repair)());
    completeAudit();
}

void VDGameManager::completeAudit()
{
    // The two flags enclose the completion steps: this one is already true while they run, the
    // other becomes true only after the last of them.
    recordsAudited_ = true;
    for (const auto step : auditCompletion)
        runWhole((this->*step)());
    loadGameDataComplete_ = true;
}

// Hands the whole list to a pass as a single slice and then finishes it. An empty optional means
// that there is nothing to do, and either half of a pass may be missing.
void VDGameManager::runWhole(const std::optional<RecordPass> &pass)
{
    if (!pass)
        return;
    // A copy: what the pass does may change the list.
    if (pass->take)
        pass->take(Games(gameController().content()));
    if (pass->finish)
        pass->finish();
}

void VDGameManager::checkForBadInstalls()
{
    runWhole(checkForBadInstallsPass());
}

std::optional<VDGameManager::RecordPass> VDGameManager::checkForBadInstallsPass()
{
    // Both halves of the pass share this one state through the pointer. The records may arrive in
    // several slices, each adding to the same obliterate list, which is dealt with once at the
    // end.
    auto check = std::make_shared<BadInstallsCheck>(beginBadInstallsCheck());
    return RecordPass{[this, check](std::span<const Game> records) { checkInstallsOf(records, *check); },
                      [this, check] { endBadInstallsCheck(*check); }};
}

// The cut-off is one fixed moment for the whole pass. With the clock at 1000 and an expiry of 600
// seconds it is 400, and items changed before 400 are expired.
VDGameManager::BadInstallsCheck VDGameManager::beginBadInstallsCheck()
{
    VDLog(VDLogLevelInfo, "checkForBadInstalls");
    return {Platform::Date{clock().now().secondsSince1970 - partialDownloadExpirySeconds},
            defaults().boolForKey(allocatedSizesCheckKey), {}};
}

// Brings each record in line with what is really there after an interrupted run. At most one
// branch of the first chain applies to a game; the partial download test after it is separate.
// Entries to be removed are only collected here, and endBadInstallsCheck takes them out.
void VDGameManager::checkInstallsOf(std::span<const Game> games, BadInstallsCheck &check)
{
    for (const Game &game : games) {
        // These stages belonged to a run that has ended and cannot go on by themselves. A game
        // marked as failed here can still reach the partial download test at the end of the same
        // round.
        if (game->isDownloadHandshake() || game->isDownloadVerify()) {
            game->setStatus(std::string(VDGameStatus::DownloadFail));
        } else if (game->isInstalling() && !game->isSelfInstaller()) {
            game->setStatus(std::string(VDGameStatus::InstallFail));
        } else if (game->isMissing() && !game->isMultipleBinary()) {
            findMissingProductDict(game);
        } else if (game->isReady()) {
            // Resolved once: each resolution looks at the disk.
            auto appURL = game->appURL();
            // Only a recorded path that no longer leads to an application starts a search, and
            // only for a game with a bundle id. A find must pass the same application test before
            // it replaces the path; otherwise the game becomes missing.
            if (!game->isMultipleBinary() && !isApplicationAtURL(appURL)) {
                std::optional<std::string> found;
                if (!game->bundleID().empty())
                    found = appURLForMissingGame(game);
                if (found && isApplicationAtURL(found)) {
                    game->setAppURL(found);
                    // Read again so that the size measurement below looks at the new location and
                    // not at the broken one.
                    appURL = game->appURL();
                } else {
                    game->setStatus(std::string(VDGameStatus::Missing));
                }
            }
            // Tested again because the block above may just have marked the game as missing.
            if (!game->isMissing()) {
                const auto size = game->allocatedSizeOnDisk();
                // Measuring walks the disk, so it is limited to games with a recorded size of zero
                // and to the time before the first finished check. A failed or zero measurement
                // leaves the record as it was.
                if (!check.sizesChecked && size.integerValue() == 0 && !game->isMultipleBinary() &&
                    isApplicationAtURL(appURL)) {
                    if (auto measured = Platform::FileSizes::allocatedSize(*appURL);
                        measured && *measured > 0)
                        game->setAllocatedSizeOnDisk(Platform::Value(static_cast<std::int64_t>(*measured)));
                }
                game->transitionFromAppPathToAppBookmark();
            }
        }
        if ((game->isDownloadStart() || game->isDownloadStop() || game->isDownloadFail()) &&
            !game->downloadPath().empty())
            checkPartialDownloadOfGame(game, check.cutoff, check.obliterate);
    }
}

void VDGameManager::endBadInstallsCheck(BadInstallsCheck &check)
{
    // A record the user took out of the list since its slice was checked is left alone.
    std::erase_if(check.obliterate, [](const Game &game) { return !game->isInContentArray(); });
    // Done after all slices, in one call, and skipped when nothing was collected.
    if (!check.obliterate.empty())
        gameController().obliterateGames(check.obliterate);
    expireOrphanChunkFolders(check.cutoff);
    // Set once a pass has finished, so later passes no longer measure sizes.
    defaults().setBool(true, allocatedSizesCheckKey);
}

// A partial download worth keeping is younger than the cut-off; an expired one goes with
// its entry. Only paths inside the download folders are ever deleted.
void VDGameManager::checkPartialDownloadOfGame(const Game &game, const Platform::Date &cutoff,
                                               Games &obliterate)
{
    // Decides from what is on disk. A file or chunk folder younger than the cut-off keeps its
    // entry, an older one goes together with it, and an entry with nothing usable behind it is
    // dropped.
    const fs::path downloadPath = game->downloadPath();
    // Only names ending in ".dmg" can have a chunk folder: "/d/game.dmg" is looked for as
    // "/d/game.dmg.dl".
    const bool hasChunkFolderName = downloadPath.extension() == ".dmg";
    const fs::path chunkFolder = downloadPath.string() + ".dl";
    // The entry is given up in both cases; only the deletion on disk depends on the location.
    auto expire = [&](const fs::path &path) {
        if (isInsideDownloadFolders(path))
            removeQuietly(path);
        else
            VDLog(VDLogLevelWarning, "Not deleting {}: outside the download folders", path.string());
        obliterate.push_back(game);
    };
    std::error_code error;
    // symlink_status does not follow links, so a link is judged by its own date and never by what
    // it points to.
    const auto fileStatus = fs::symlink_status(downloadPath, error);
    // The return ends the matter for an existing file: one that is recent, or whose date cannot be
    // read, keeps its entry.
    if (fs::exists(fileStatus) && !fs::is_directory(fileStatus)) {
        if (auto date = modificationDate(downloadPath); date && *date < cutoff)
            expire(downloadPath);
        return;
    }
    if (!hasChunkFolderName) {
        obliterate.push_back(game);
        return;
    }
    const auto folderStatus = fs::symlink_status(chunkFolder, error);
    if (!fs::exists(folderStatus)) {
        obliterate.push_back(game);
        return;
    }
    if (fs::is_directory(folderStatus)) {
        if (auto date = modificationDate(chunkFolder); date && *date < cutoff)
            expire(chunkFolder);
        return;
    }
    // Something that is not a folder has the chunk folder's name. It is left on disk, and only the
    // entry goes.
    obliterate.push_back(game);
}

// Chunk folders get their record's download path only once joined, so an interrupted
// download's folder is named by no record. One rule for all: a chunk folder untouched for
// the expiry time is given up, whoever it belonged to.
void VDGameManager::expireOrphanChunkFolders(const Platform::Date &cutoff)
{
    for (const fs::path &folder : downloadFolders()) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // The suffix has seven characters, so "a.dmg.dl" is the shortest name that passes. The
            // length is tested first because subtracting 7 from a shorter size would wrap around
            // to a huge position.
            if (name.size() <= 7 || name.compare(name.size() - 7, 7, ".dmg.dl") != 0 || name.front() == '.')
                continue;
            std::error_code statusError;
            // Links are not followed here either, so a link to a folder is skipped.
            if (!fs::is_directory(fs::symlink_status(it->path(), statusError)))
                continue;
            if (auto date = modificationDate(it->path()); date && *date < cutoff) {
                VDLog(VDLogLevelInfo, "Expiring abandoned partial download {}", name);
                removeQuietly(it->path());
            }
        }
    }
}

// A folder that is not configured or has no path adds nothing. If neither has one, the list is
// empty and isInsideDownloadFolders refuses every path.
std::vector<fs::path> VDGameManager::downloadFolders() const
{
    std::vector<fs::path> folders;
    for (const auto *folder :
         {&context_.folders.gamesDownloadDirectory, &context_.folders.demosDownloadDirectory})
        if (*folder)
            if (auto path = (*folder)())
                folders.emplace_back(*path);
    return folders;
}

// Both sides are resolved first, so links and ".." cannot make an outside path look like an inside
// one. The weak form also accepts a path whose last parts do not exist. A target that cannot be
// resolved counts as outside.
bool VDGameManager::isInsideDownloadFolders(const fs::path &path) const
{
    std::error_code error;
    const fs::path target = fs::weakly_canonical(path, error);
    if (error)
        return false;
    for (const fs::path &folder : downloadFolders()) {
        const fs::path root = fs::weakly_canonical(folder, error);
        if (error)
            continue;
        // Walks both paths part by part and not character by character: "/d/games2/x.dmg" is not
        // inside "/d/games", although the text begins the same. The path is inside if the root
        // runs out first. An empty last part comes from a trailing slash and does not count as
        // something below.
        auto rootIt = root.begin();
        auto targetIt = target.begin();
        for (; rootIt != root.end() && targetIt != target.end() && *rootIt == *targetIt;
             ++rootIt, ++targetIt) {
        }
        // Strictly below the folder: the folder itself is never a download.
        if (rootIt == root.end() && targetIt != target.end() && !targetIt->empty())
            return true;
    }
    return false;
}

// Local games do not keep the "purchase" tag. The set is collected first, so removing tags does
// not happen while the list is being gone through.
void VDGameManager::checkForBadLocals()
{
    Games locals;
    setsFromContent(nullptr, nullptr, &locals, nullptr, nullptr, false);
    for (const Game &local : locals)
        if (local->isTaggedWithPurchase())
            local->removeTag("purchase");
}

void VDGameManager::checkForLipoDamage()
{
    const auto now = clock().now();
    // With a stored date of 1000 and an interval of 500, calls return early until the clock
    // reaches 1500. With no stored date the check runs at once.
    if (auto last = defaults().objectForKey(archsCheckDateKey).date();
        last && last->secondsSince1970 + architecturesCheckInterval > now.secondsSince1970)
        return;
    std::string productIDs;
    for (const Game &game : gameController().content()) {
        // Asks only about games that have a product id and no architectures yet. If there are
        // none, no request is sent.
        if (game->productID().empty() || !game->appArchs().empty())
            continue;
        // The comma goes before every id but the first, giving "12,34" with nothing trailing. The
        // request carries this as one string parameter, not as a list.
        if (!productIDs.empty())
            productIDs += ',';
        productIDs += game->productID();
    }
    if (!productIDs.empty()) {
        Platform::Dictionary request{
            {std::string(VDXMLRPCMethodKey), std::string(VDXMLRPCMethodAppArchitectures)},
            {std::string(VDXMLRPCParamsKey), Platform::Array{productIDs}}};
        if (auto client = xmlrpc())
            client->XMLRPCWithDictionary(
                request,
                [this](const Platform::HttpResponse &, const Platform::Array &records) {
                    for (const Platform::Value &record : records) {
                        const std::string productID = record["ProductID"].stringValue();
                        const std::string archs = record["AppArchs"].stringValue();
                        if (productID.empty() || archs.empty())
                            continue;
                        // The game is looked up by id when the answer comes, as the list may have
                        // changed since the request. It is written only if the value differs.
                        if (Game game = gameWithProductID(productID); game && game->appArchs() != archs)
                            game->setAppArchs(archs);
                    }
                },
                nullptr);
    }
    // Stored as soon as the request has been handed over, without waiting for the answer, so the
    // interval counts from the attempt and not from a success.
    defaults().setObject(Platform::Value(now), archsCheckDateKey);
}

void VDGameManager::miscellaneousCleanup()
{
    // The whole folder is removed, not just old files. Nothing happens if it is not configured.
    if (context_.folders.boxshotsDirectory)
        if (auto folder = context_.folders.boxshotsDirectory())
            removeQuietly(*folder);
}

void VDGameManager::updateBookmarks()
{
    runWhole(updateBookmarksPass());
}

std::optional<VDGameManager::RecordPass> VDGameManager::updateBookmarksPass()
{
    // This pass keeps no state between slices, so it has nothing to finish.
    return RecordPass{[this](std::span<const Game> records) { updateBookmarksOf(records); }, nullptr};
}

void VDGameManager::updateBookmarksOf(std::span<const Game> games)
{
    // The path itself is thrown away; the call is made for the resolving that it sets off in the
    // game.
    for (const Game &game : games)
        (void)game->appURL();
}

// Draws again until no listed game has the same text. The comparison is with the content taken at
// the start, so the result is reserved only once the caller has stored it in a listed game.
std::string VDGameManager::generateGUID() const
{
    const auto content = gameController().content();
    for (;;) {
        std::string guid = randomGloballyUniqueString();
        if (std::none_of(content.begin(), content.end(),
                         [&](const Game &game) { return game->GUID() == guid; }))
            return guid;
    }
}

void VDGameManager::validateCustomTags(const std::vector<std::string> &customTags)
{
    for (const Game &game : gameController().content())
        game->validateCustomTags(customTags);
}

// ---- Alerts and texts ----------------------------------------------------------------

void VDGameManager::alert(VDLibraryAlert request) const
{
    // Without an alert function the request is only logged and its completion is never called, so
    // a chain that waits for an answer, such as changeAppForProductDict, stops there.
    if (context_.alerts)
        context_.alerts(std::move(request));
    else
        VDLog(VDLogLevelInfo, "Alert (no alert facility): {}", VDOutside(request.title));
}

// For messages that need no answer: no completion and no button titles are set. The texts must
// already be localized.
void VDGameManager::showAlert(const std::string &title, const std::string &message,
                              VDLibraryAlert::Style style, const Game &iconGame) const
{
    VDLibraryAlert request;
    request.title = title;
    request.message = message;
    request.style = style;
    request.iconGame = iconGame;
    alert(std::move(request));
}

void VDGameManager::showXMLRPCResultAlert(const std::optional<Platform::Error> &error,
                                          const std::optional<Platform::Dictionary> &record,
                                          const std::string &title, const std::string &messageFormat,
                                          const std::optional<std::string> &argument) const
{
    // Adapts the shared alert code to this class. The title is still a key when it gets here and
    // is translated now, whereas the message format was translated before the call. If the request
    // carries an error, its message replaces the request's own.
    VDAlertSink sink = [this](const VDAlertRequest &request) {
        showAlert(localized(request.title), request.error ? request.error->message : request.message,
                  request.style == VDAlertStyle::Warning    ? VDLibraryAlert::Warning
                  : request.style == VDAlertStyle::Critical ? VDLibraryAlert::Critical
                                                            : VDLibraryAlert::Informational);
    };
    VDShowXMLRPCResultAlert(sink, error, record, title, localized(messageFormat), argument, "");
}

std::string VDGameManager::localized(const std::string &key)
{
    return VDGameServices::current()->localized("VDAlerts", key);
}

std::string VDGameManager::localizedDefault(const std::string &key)
{
    return VDGameServices::current()->localized("", key);
}

// The key is translated with its placeholders still in it, and only then filled, so the argument
// texts themselves are never looked up as keys.
std::string VDGameManager::format(const std::string &key, std::vector<std::string> arguments)
{
    return VDFillAlertFormat(localized(key), arguments);
}
