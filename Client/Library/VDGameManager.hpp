#pragma once
// The one manager of the user's game library. The library itself is the content of the game
// list controller; the manager loads and repairs it, answers questions about it, decides
// acquisitions, receives the completion of downloads, installs and removals, cleans up the
// download folders and posts user notifications about games.
//
// One class over several files, one job each:
//   VDGameManager.cpp                 instance and library loading
//   VDGameManager+Queries.cpp         classification, look-ups, filters, URL scheme, relocation
//   VDGameManager+Acquisition.cpp     download responses, the acquisition decision, triggers
//   VDGameManager+Completion.cpp      completion callbacks, ready-to-play step, sign-in resume
//   VDGameManager+Cleanup.cpp         download archive clean-up, user notifications
//   VDGameManager+DemoConversion.cpp  demo conversion, resuming and pausing partial downloads
//   VDGameManager+Play.cpp            play dispatch, launch and end of games, play time
//   VDGameManager+LocalGames.cpp      games added from disk and their links to account games
//   VDGameManager+Purchases.cpp       the account's purchases merged into the library
//   VDGameManager+Refresh.cpp         demo prices, software updates, CPU data, badges
//   VDGameManager+Actions.cpp         the per-game actions of the status table and Action menu
//   VDGameManager+Shortcuts.cpp       desktop launchers, reveal in the file manager, change app
// Main thread only, except where a member says otherwise.

#include "Client/Games/VDGameActions.hpp"
#include "Client/Library/VDGameManagerContext.hpp"
#include "Client/Library/VDLoadSettlement.hpp"
#include "Client/Server/VDResponseHeaders.hpp"

#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/Value.hpp"
#include "Platform/Web/WebResponse.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class VDGame;
struct VDArchiveFolderItem;
struct VDArchivePackUse;

namespace Platform {
struct RunningApplication;
}

// The store web view's hand-over of a download: how to cancel it, and a text for the log.
struct VDStoreDownload {
    std::function<void()> cancel;
    std::string description;
};

class VDGameManager : public VDGameActions {
public:
    using Game = std::shared_ptr<VDGame>;
    using Games = std::vector<Game>;

    explicit VDGameManager(VDGameManagerContext context);
    ~VDGameManager() override;
    VDGameManager(const VDGameManager &) = delete;
    VDGameManager &operator=(const VDGameManager &) = delete;

    // ---- Instance and library loading -------------------------------------------------
    // The manager, or nullptr before one has been woken.
    static VDGameManager *sharedManager();
    // Publishes the instance, stamps the refresh times, starts the observers; loads nothing.
    void awakeFromNib();

    void loadGameData();
    // The same load with the folder's records read on a worker thread, so that the main loop
    // keeps drawing meanwhile. Each batch read is settled and added on the main thread once
    // nothing else waits to draw, in the order the whole folder at once would give; after the
    // last the load is audited, then `loaded` runs there. Until then the load is not complete.
    // Once per manager.
    void loadGameDataInBackground(std::function<void()> loaded);
    // The first batch of a background load, in records; each next one is twice the last, up
    // to `mostLoadBatch`.
    void setFirstLoadBatch(std::size_t records) { firstLoadBatch_ = std::max<std::size_t>(1, records); }
    static constexpr std::size_t mostLoadBatch = 4096;
    bool isLoadingGameData() const { return loadingGameData_; }
    // Runs the request once the launch's load is complete: at once when no load is going on.
    void afterLoad(std::function<void()> request);
    // Runs the request once the launch's load has every record in the list, arranged (its
    // repairs may be still to come), at once when no load is going on. The load's later turns
    // wait while the hold handed to the request lives (null when none waits): a view draws the
    // rows first.
    void afterLoadedRecords(std::function<void(std::shared_ptr<void> hold)> request);
    void loadAllGames();
    void auditGameData();
    void checkForBadInstalls();
    void checkForBadLocals();
    void checkForLipoDamage();
    void miscellaneousCleanup();
    void updateBookmarks();
    bool isLoadGameDataComplete() const { return loadGameDataComplete_; }
    // Held, the records a background load reads wait to join the list until released: they
    // would crowd the main loop while the window draws its first page.
    void holdLoadedRecords();
    void releaseLoadedRecords();
    // Ends the launch's load where it is, for a quit: the reading stops and is waited for,
    // and the turns left never run. The list keeps what was settled.
    void stopLoading();
    bool holdsLoadedRecords() const { return recordsHeld_; }
    std::string generateGUID() const;
    void validateCustomTags(const std::vector<std::string> &customTags);

    // Purchases of the signed-in account (product id -> order id); nullopt after sign-out.
    std::optional<std::map<std::string, std::string>> accountPurchases;
    Platform::Date updateCloudsTime, updateDemoPricingTime, updateSoftwareTime, updateCPUDisabledTime;

    // Partial downloads older than this are given up.
    static constexpr double partialDownloadExpirySeconds = 1'209'600; // 14 days
    static constexpr double architecturesCheckInterval = 8 * 3600;
    static constexpr const char *allocatedSizesCheckKey = "AllocatedSizesCheck";
    static constexpr const char *archsCheckDateKey = "ArchsCheckDate";

    // ---- Queries, classification and look-ups -----------------------------------------
    // Fills each set given (nullptr: not asked for) with the records of `array`.
    void setsFromGameArray(std::span<const Game> array, Games *games, Games *demos, Games *locals,
                           Games *clouds, Games *subscriptions, bool readyGamesOnly) const;
    void setsFromContent(Games *games, Games *demos, Games *locals, Games *clouds, Games *subscriptions,
                         bool readyGamesOnly) const;
    Game gameWithProductID(const std::string &productID) const;
    void sessionGamesCount(std::uint64_t *gamesCount, std::uint64_t *demosCount) const;
    void populateGameControllerWithTag(const std::string &tag, const std::optional<std::string> &categoryName);
    void populateGameControllerWithTag(const std::string &tag);
    void downloads();
    void dlc();
    void productID(const std::string &productID);
    void onUserLogin(const Platform::Notification &notification);
    void onUserLogout(const Platform::Notification &notification);
    void performDefaultActionWithGame(const Game &game);
    // Any thread: the work is handed to the main thread.
    void processAEDescriptorURLString(const std::optional<std::string> &urlString);
    bool isGameRunning(const Game &game, const std::string &alertTitle, const std::string &alertMessage);
    bool findMissingProductDict(const Game &game);
    std::optional<std::string> appURLForMissingGame(const Game &game) const;
    void debugInspectGame(const Game &game);

    // ---- Acquisition decisions and download triggers ----------------------------------
    void downloadDidReceiveResponse(const VDStoreDownload &download, const Platform::WebResponse &response);
    void downloadDidCancel(const VDStoreDownload &download);
    // The handler of a store download answer.
    void downloadWillSendRequest(const VDStoreDownload &download, const Platform::WebResponse &response);
    bool shouldDownload(const std::string &productID, const std::string &title, const std::string &cpuReq,
                        const std::string &cpuArch, bool isDemo, bool demoIsFull, Game *demoToPush,
                        Game *demoToReinstallAsPurchase, Game *cloudToDownload);
    // A response header set (holds "X-OVLCLIENT-ACTION") or a server record.
    void triggerDownloadWithDictionary(const Platform::Dictionary &dictionary);
    void triggerDownloadWithGame(const Game &game, const std::vector<std::string> &addTags,
                                 const std::vector<std::string> &removeTags);
    void triggerDownloadWithProductID(const std::string &productID);
    // The server record key that marks a demo (server records carry no "X-OVLCLIENT-TYPE").
    static constexpr const char *serverRecordDemoKey = "IsDemo";

    // ---- Completion callbacks and the ready-to-play step ------------------------------
    void downloadComplete(const Game &game);
    void downloadKill(const Game &game);
    void installComplete(const Game &game);
    void readyToPlayComplete(const Game &game);
    void removeDMGComplete(const Game &game);
    void removeFilesComplete(const Game &game);
    // Asks the user to sign in; afterwards the store's answer resumes the (class, selector)
    // with the game. Only the pairs of the resume table are accepted.
    void XAPIRequestLoginFromManager(const std::string &className, const std::string &selector, const Game &game);
    void XAPICallbackAction(const std::string &parameter);
    bool containsGameWithProductID(const std::string &productID) const;
    bool containsGameTaggedWith(const std::string &tag) const;
    static constexpr const char *readyToPlayQueueName = "ReadyToPlay";

    // ---- Download archive clean-up and user notifications -----------------------------
    std::uint64_t removeReadyDMGs();
    std::uint64_t removeAbandonedDMGsAtPath(const std::string &folder);
    void deliverNotification(const std::string &text, const Game &game, const std::string &prefKey);
    // The application action a clicked notification runs with the product id.
    static constexpr const char *showProductAction = "app.show-product";

    // ---- Demo conversion and partial downloads ----------------------------------------
    bool pushDemoToPurchase(const Game &game);
    void reinstallDemoAsPurchase(const Game &game);
    void applyPurchaseForDemo(const Game &game);
    void resumePartialDownloads();
    void pausePartialDownloads();

    // ---- Play dispatch and play time ---------------------------------------------------
    void playGame(const Game &game) override;
    void playWithProductDict(const Game &game);
    void playAsDemo(const Game &game);
    void playAsCloud(const Game &game);
    void playAsPurchase(const Game &game);
    void disableAspyrMediaAppStoreAdvertisementForGame(const Game &game);
    void play(const Game &game);
    void playTheGame(const Game &game);
    void playComplete(const Game &game, bool launched);
    void appLaunched(const Platform::RunningApplication &application);
    void appTerminated(const Platform::RunningApplication &application);
    // A game already running comes to the front instead of starting again.
    void bringRunningGameForward(const Game &game);
    // A preferences domain name another program may own: reverse-DNS letters, digits, ".",
    // "-" and "_", no empty label, no "/" and no "..".
    static bool isReverseDNSName(const std::string &name);
    // The launched bundle is the application or lies inside it, comparing whole path
    // components (ignoring case).
    static bool isPathAtOrInside(const std::string &path, const std::string &appPath);
    static constexpr const char *reviewPromptTimeKey = "ReviewPromptTime";
    static constexpr double countedRunSeconds = 60;

    // ---- Local games and account links --------------------------------------------------
    // index: arranged position, negative for none. nullptr when nothing was added.
    Game insertLocalGame(const std::optional<std::string> &appURL, const std::string &title,
                         const std::string &category, long index, bool reportErrors);
    void linkLocalGame(const Game &local, const Game &cloud);
    void unlinkLocalGame(const Game &local);
    void unlinkLocal(const Game &local, const Game &game);
    void auditCloudLinks();
    void onShowAddLocalWindow();

    // ---- Account purchases merge --------------------------------------------------------
    void updateClouds();
    void updateCloudsAfterTimeHasPassed();
    // Consumes the new account entries.
    void addCloudSetToContent(Games newClouds, bool shouldSave);
    void markReturnedPurchases(Games &purchases, Games &newClouds);
    void updateAndDiscardSet(Games &set, Games &newClouds);
    void updateAndDiscardNoOIDSet(Games &set, Games &newClouds);
    void updateDemos(Games &demos, Games &newClouds);
    void auditClouds();
    bool isAccountPurchase(const Game &game) const;
    static constexpr double cloudsRefreshInterval = 60;

    // ---- Throttled server refreshes -----------------------------------------------------
    void updateDemoPricing();
    void updateSoftware();
    void updateCPUDisabled();
    void updateBadges();
    void updateDemoPricingAfterTimeHasPassed();
    void updateSoftwareAfterTimeHasPassed();
    void updateCPUDisabledAfterTimeHasPassed();
    static constexpr double demoPricingRefreshInterval = 60;
    static constexpr double softwareRefreshInterval = 10'800;
    static constexpr double cpuDisabledRefreshInterval = 43'200;
    static constexpr double badgeRefreshDelay = 15;
    static constexpr double wakeWindowSeconds = 15;

    // ---- Per-game actions ---------------------------------------------------------------
    // Performs the action of that selector name (status table or Action menu) with the
    // game; false for a name that is no action.
    bool performAction(std::string_view selectorName, const Game &game);
    void installGame(const Game &game) override;
    void installSubscriptionForGame(const Game &game);
    void findGame(const Game &game);
    void whatsThisForGame(const Game &game) override;
    void manualForGame(const Game &game);
    void detailsForGame(const Game &game);
    void buyGame(const Game &game);
    void dlcForGame(const Game &game);
    void updateGame(const Game &game) override;
    void reinstallFromCloudForGame(const Game &game);
    void reinstallFromDMGForGame(const Game &game);
    void finishInstallForGame(const Game &game) override;
    void removeGame(const Game &game);
    void removeDMGForGame(const Game &game);
    void linkToCloudForGame(const Game &game);
    void unlinkFromCloudForGame(const Game &game);
    void resetToCloudForGame(const Game &game);
    void addDockShortcutForGame(const Game &game);
    void revealInFinderForGame(const Game &game);
    void changeAppForGame(const Game &game);
    void applyPurchaseForGame(const Game &game) override;
    void hideGame(const Game &game);
    void showGame(const Game &game);
    void activateDownloadQueueForGame(const Game &game) override;
    void pauseDownloadForGame(const Game &game) override;
    void resumeDownloadForGame(const Game &game) override;
    void killDownloadForGame(const Game &game);
    void retryDownloadForGame(const Game &game) override;
    void removeFromCategoryForGame(const Game &game);
    void cpuDisabledForGame(const Game &game) override;
    void returnedForGame(const Game &game) override;
    void findMissingGame(const Game &game) override;
    void keyDetailsForGame(const Game &game) override;

    void deleteGame(const Game &game);
    void obliterateGame(const Game &game, bool removeFiles);
    void whatsThisWithProductDict(const Game &game);
    void showManualWithProductDict(const Game &game);
    void viewWithProductDict(const Game &game);
    void buyWithProductDict(const Game &game);
    static constexpr const char *powerPCInfoURL = "https://web.archive.org/web/2011/http://support.apple.com/kb/HT4650";
    static constexpr const char *arch32BitInfoURL = "https://support.apple.com/HT208436";

    // ---- Desktop launchers and file manager actions -------------------------------------
    void createDockShortcutForGame(const Game &game);
    bool verifyDockShortcutForGame(const Game &game);
    // Any thread: the work is handed to the main thread.
    void removeDockShortcutForGame(const Game &game);
    void revealInFinderWithProductDict(const Game &game);
    void changeAppForProductDict(const Game &game);
    // The items the change-app panel accepts.
    bool panelShouldEnableURL(const std::string &path) const;

private:
    std::optional<std::string> productsFolder() const;
    // The folder's visible items by name. Any thread.
    static std::vector<std::string> listArchiveFolder(const std::optional<std::string> &folder);
    // The records of the folder's items read ahead and unchanged (nullopt: to be read). Any thread.
    static std::vector<std::optional<VDArchiveFolderItem>>
    takeReadAhead(const std::optional<std::string> &folder, const std::vector<std::string> &items,
                  std::shared_ptr<VDArchiveFolderReadAhead> ahead);
    // Reads the items of [begin, end) not read yet, from the pack where it holds them. Any thread.
    static void readMissingArchiveFolderItems(const std::vector<std::string> &items,
                                              std::vector<std::optional<VDArchiveFolderItem>> &reads,
                                              std::size_t begin, std::size_t end, std::stop_token stop = {},
                                              VDArchivePackUse *pack = nullptr);
    std::optional<std::string> productsPackFile() const;
    // The pack the read-ahead read from, else the folder's pack opened now; null without one.
    // Any thread.
    static std::shared_ptr<VDArchivePackUse> openProductsPack(const std::optional<std::string> &folder,
                                                              const std::optional<std::string> &pack,
                                                              const std::shared_ptr<VDArchiveFolderReadAhead> &ahead);
    // Packs the folder's records anew in the background, once the launch's load found the pack
    // out of date.
    void refreshProductsPack(std::shared_ptr<VDArchivePackUse> used);
    // Drops bad and duplicate files and adds the rest to the game list.
    void settleArchiveFolderItems(const std::vector<std::string> &items,
                                  std::vector<std::optional<VDArchiveFolderItem>> reads);
    // The same for one batch of a load, beside what its earlier batches settled.
    void settleArchiveFolderBatch(VDLoadSettlement &settlement, const std::vector<std::string> &items,
                                  std::vector<std::optional<VDArchiveFolderItem>> reads);
    void giveUpKeptRecord(VDLoadSettlement &settlement, const VDLoadSettlement::Kept &kept, Games &batch);
    void addSettledBatch(VDLoadSettlement &settlement, const Games &accepted);
    // The account entries merged, the reverted subscriptions saved, the list arranged.
    void finishSettlement(VDLoadSettlement &settlement);
    // Runs the load's next turn once the main loop is idle, unless its records or turns are held.
    void takeLoadTurns(const std::shared_ptr<VDLoadSettlement> &settlement);
    // Holds the load's turns while the result lives.
    std::shared_ptr<void> holdLoadTurns(const std::shared_ptr<VDLoadSettlement> &settlement);
    // What the audit does once the records are repaired: the load is then complete.
    void completeAudit();
    // A pass over the records that may go a slice at a time: `take` is handed consecutive slices
    // of the records, in their order, then `finish` acts once on what they gave. Either may be
    // empty.
    struct RecordPass {
        std::function<void(std::span<const Game>)> take;
        std::function<void()> finish;
    };
    // Runs the pass over the whole list of records at once; none: nothing to do.
    void runWhole(const std::optional<RecordPass> &pass);
    // The steps of the audit as passes; none when the step has nothing to do now.
    std::optional<RecordPass> checkForBadInstallsPass();
    std::optional<RecordPass> updateBookmarksPass();
    std::optional<RecordPass> resumePartialDownloadsPass();
    std::optional<RecordPass> updateDemoPricingPass();
    std::optional<RecordPass> updateSoftwarePass();
    std::optional<RecordPass> updateCPUDisabledPass();
    // A step that does not go over the records, as a pass of one turn.
    template <void (VDGameManager::*step)()> std::optional<RecordPass> wholeStep()
    {
        return RecordPass{nullptr, [this] { (this->*step)(); }};
    }
    // A refresh that gathers the ready records of the sets asked for and hands them to `ask`,
    // the sets in this order: purchases, demos, subscriptions.
    using AskWithRecords = void (VDGameManager::*)(const Games &);
    std::optional<RecordPass> readySetsPass(bool games, bool demos, bool subscriptions, AskWithRecords ask);
    // What those passes do once their records are gathered.
    void resumeDownloadsOf(Games resume, bool found);
    void askDemoPricing(const Games &demos);
    void askSoftwareUpdates(const Games &ready);
    void askCPUDisabled(const Games &listed);
    // Fills each set given, as setsFromGameArray does, after what it holds already.
    void appendSetsFrom(std::span<const Game> array, Games *games, Games *demos, Games *locals, Games *clouds,
                        Games *subscriptions, bool readyGamesOnly) const;
    // The steps of that completion, in order: a load takes each a slice of records per turn,
    // as each goes over the whole library.
    static constexpr std::optional<RecordPass> (VDGameManager::*auditCompletion[])() = {
        &VDGameManager::resumePartialDownloadsPass,
        &VDGameManager::wholeStep<&VDGameManager::updateClouds>,
        &VDGameManager::updateDemoPricingPass,
        &VDGameManager::updateSoftwarePass,
        &VDGameManager::updateCPUDisabledPass,
        &VDGameManager::wholeStep<&VDGameManager::updateBadges>};
    // The audit's repairs of what an interrupted run left, in order, as passes too.
    static constexpr std::optional<RecordPass> (VDGameManager::*auditRepairs[])() = {
        &VDGameManager::checkForBadInstallsPass,
        &VDGameManager::wholeStep<&VDGameManager::checkForBadLocals>,
        &VDGameManager::wholeStep<&VDGameManager::checkForLipoDamage>,
        &VDGameManager::wholeStep<&VDGameManager::miscellaneousCleanup>,
        &VDGameManager::updateBookmarksPass};
    // Context access; each falls back to the shared instance.
    VDLibraryGameList &gameController() const { return *context_.gameController; }
    Platform::UserDefaults &defaults() const;
    Platform::Clock &clock() const;
    Platform::NotificationCenter &center() const;
    std::shared_ptr<VDXMLRPCClient> xmlrpc() const;
    VDUserManager *users() const;
    bool isLoggedIn() const;
    std::optional<std::string> signedInUserID() const;
    bool isApplicationRunning(const std::string &bundleID) const;
    bool isApplicationAtURL(const std::optional<std::string> &path) const;
    void alert(VDLibraryAlert request) const;
    void showAlert(const std::string &title, const std::string &message, VDLibraryAlert::Style style,
                   const Game &iconGame = nullptr) const;
    void showXMLRPCResultAlert(const std::optional<Platform::Error> &error,
                               const std::optional<Platform::Dictionary> &record, const std::string &title,
                               const std::string &messageFormat, const std::optional<std::string> &argument) const;
    static std::string localized(const std::string &key);             // "VDAlerts"
    static std::string localizedDefault(const std::string &key);      // the default table
    static std::string format(const std::string &key, std::vector<std::string> arguments);

    // Loading.
    void checkPartialDownloadOfGame(const Game &game, const Platform::Date &cutoff, Games &obliterate);
    // checkForBadInstalls a slice of the records at a time: what the check keeps between slices.
    struct BadInstallsCheck {
        Platform::Date cutoff;
        bool sizesChecked = false;
        Games obliterate;
    };
    BadInstallsCheck beginBadInstallsCheck();
    void checkInstallsOf(std::span<const Game> games, BadInstallsCheck &check);
    void endBadInstallsCheck(BadInstallsCheck &check);
    // updateBookmarks for a slice of the records.
    void updateBookmarksOf(std::span<const Game> games);
    // Queues, first among the load's turns, the audit's repairs, a slice of records per turn.
    void queueAuditRepairs(VDLoadSettlement &settlement);
    // The turns that take the pass a slice of the records (as they are now) at a time.
    std::vector<std::function<void()>> passInSlices(RecordPass pass);
    // Puts the turns first among the load's turns, in their order.
    static void queueFirst(VDLoadSettlement &settlement, std::vector<std::function<void()>> turns);
    void expireOrphanChunkFolders(const Platform::Date &cutoff);
    // The path lies inside the games or demos download folder of the data folder.
    bool isInsideDownloadFolders(const std::filesystem::path &path) const;
    std::vector<std::filesystem::path> downloadFolders() const;

    // Acquisition.
    void startNewGameDownload(const Platform::Dictionary &dictionary, bool isHeaderSet, const std::string &productID,
                              const std::string &title, bool isDemo, const std::string &cpuReq,
                              const std::string &cpuArch);
    // The failure answer of a product-details request made to download the game.
    std::function<void(const std::optional<Platform::Error> &, const std::optional<Platform::Dictionary> &)>
    productDetailsFailure(const Game &game);
    bool sendSingleton(const std::string_view &method, Platform::Array params,
                       std::function<void(const Platform::Array &records)> success,
                       std::function<void(const std::optional<Platform::Error> &,
                                          const std::optional<Platform::Dictionary> &)>
                           failure);

    // Play, refreshes and actions.
    Platform::Workspace &workspace() const;
    VDGameLauncherWriter &launchers() const;
    bool isWithinWakeWindow() const;
    void sendRequest(const std::string_view &method, Platform::Array params,
                     std::function<void(const Platform::Array &records)> success);
    void changeAppTo(const Game &game, const std::string &chosen);

    // Clean-up.
    std::uint64_t removeItemCountingBytes(const std::filesystem::path &path) const;
    bool isSparedChunkFolder(const std::filesystem::path &folder) const;

    VDGameManagerContext context_;
    bool loadGameDataComplete_ = false;
    // The records are repaired and the audit's completion has begun: its steps, and what they
    // start, may run.
    bool recordsAudited_ = false;
    bool recordsHeld_ = false;
    std::vector<Platform::ScopedObserver> observers_;
    std::vector<int> workspaceObservers_;
    // The running application of each game this client started, while it runs.
    std::map<const VDGame *, std::pair<std::string, int>> runningGames_;
    // Cleared at destruction; work handed to the main thread checks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool loadingGameData_ = false;
    // Store requests that came while the library was being read: they run against it once read.
    std::vector<std::function<void()>> afterLoad_;
    // Views that wait for the launch load's records.
    std::vector<std::function<void(std::shared_ptr<void>)>> afterLoadedRecords_;
    std::size_t firstLoadBatch_ = 1024;
    std::weak_ptr<VDLoadSettlement> loadSettlement_;
    // Reads the library in the background, and writes its pack; last, so that they are joined
    // before the rest goes.
    std::jthread loadWorker_;
    std::jthread packWriter_;
};
