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
// Main thread only, except where a member says otherwise.

#include "Client/Library/VDGameManagerContext.hpp"
#include "Client/Server/VDResponseHeaders.hpp"

#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/Value.hpp"
#include "Platform/Web/WebResponse.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VDGame;

// The store web view's hand-over of a download: how to cancel it, and a text for the log.
struct VDStoreDownload {
    std::function<void()> cancel;
    std::string description;
};

class VDGameManager {
public:
    using Game = std::shared_ptr<VDGame>;
    using Games = std::vector<Game>;

    explicit VDGameManager(VDGameManagerContext context);
    ~VDGameManager();
    VDGameManager(const VDGameManager &) = delete;
    VDGameManager &operator=(const VDGameManager &) = delete;

    // ---- Instance and library loading -------------------------------------------------
    // The manager, or nullptr before one has been woken.
    static VDGameManager *sharedManager();
    // Publishes the instance, stamps the refresh times, starts the observers; loads nothing.
    void awakeFromNib();

    void loadGameData();
    void loadAllGames();
    void addLoadedGames(const Games &games);
    void auditGameData();
    void checkForBadInstalls();
    void checkForBadLocals();
    void checkForLipoDamage();
    void miscellaneousCleanup();
    void updateBookmarks();
    bool isLoadGameDataComplete() const { return loadGameDataComplete_; }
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
    void setsFromGameArray(const Games &array, Games *games, Games *demos, Games *locals, Games *clouds,
                           Games *subscriptions, bool readyGamesOnly) const;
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

private:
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
    void expireOrphanChunkFolders(const Platform::Date &cutoff);
    // The path lies inside the games or demos download folder of the data folder.
    bool isInsideDownloadFolders(const std::filesystem::path &path) const;
    std::vector<std::filesystem::path> downloadFolders() const;

    // Acquisition.
    void startNewGameDownload(const Platform::Dictionary &dictionary, bool isHeaderSet, const std::string &productID,
                              const std::string &title, bool isDemo, const std::string &cpuReq,
                              const std::string &cpuArch);
    bool sendSingleton(const std::string_view &method, Platform::Array params,
                       std::function<void(const Platform::Array &records)> success,
                       std::function<void(const std::optional<Platform::Error> &,
                                          const std::optional<Platform::Dictionary> &)>
                           failure);

    // Clean-up.
    std::uint64_t removeItemCountingBytes(const std::filesystem::path &path) const;
    bool isSparedChunkFolder(const std::filesystem::path &folder) const;

    VDGameManagerContext context_;
    bool loadGameDataComplete_ = false;
    std::vector<Platform::ScopedObserver> observers_;
};
