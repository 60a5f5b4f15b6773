/*
 * Lets library tests run the manager against memory instead of the real subsystems. The list holds
 * the records in one vector and derives the filtered view from it on request. The recorders append
 * short strings such as "queue:Title" in call order, so a test can compare a whole sequence at
 * once. Their public fields serve both as the log and as the controls: a test sets the state to be
 * reported before the call, and clears the logs between cases.
 */
#pragma once
// Stand-ins for the subsystems the library manager talks to that are not built yet: the game
// list controller (a plain list), the download and install managers, the main window and
// shell, alerts and notifications. Each records what it was asked. Header-only, so the
// benchmark can use the list too.

#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDLibraryDownloads.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLibraryInstalls.hpp"
#include "Client/Library/VDLibraryPlayer.hpp"
#include "Client/Library/VDLibraryShell.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/UI/UserNotifications.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace OrvelleTest {

// Keeps shared ownership of its records in content order. Its methods set a record's
// inContentArray flag on joining and clear it on leaving; a test that empties games directly
// leaves the flags as they were.
class PlainGameList final : public VDLibraryGameList {
public:
    std::vector<Game> games;
    // Records the current filter hides from arrangedObjects.
    std::function<bool(const VDGame &)> hidden;
    // Raised by rearrangeObjects and also once for each obliterateGames call, but only the former
    // runs onRearrange.
    int rearranged = 0;
    std::function<void()> onRearrange;
    // Called as records join the list.
    std::function<void()> onAdd;
    // Holds tag, category and filter requests; adding and removing records leaves no entry here.
    std::vector<std::string> calls;

    // Returns a copy, so a caller can walk it while records join or leave the list.
    std::vector<Game> content() const override { return games; }
    std::vector<Game> arrangedObjects() const override
    {
        std::vector<Game> shown;
        for (const Game &game : games)
            if (!hidden || !hidden(*game))
                shown.push_back(game);
        return shown;
    }
    void addGameToContent(const Game &game) override
    {
        // Identity decides: adding the same record again changes nothing and does not run onAdd,
        // while a different record with the same product id is taken in.
        if (std::find(games.begin(), games.end(), game) != games.end())
            return;
        games.push_back(game);
        game->setInContentArray(true);
        if (onAdd)
            onAdd();
    }
    std::size_t insertGamesIntoContent(const std::vector<Game> &added, std::size_t contentIndex) override
    {
        // Leaves out records already listed and repeats within the batch. With A listed, adding
        // {A, B, B} gives fresh = {B} and a result of 1.
        std::vector<Game> fresh;
        for (const Game &game : added)
            if (std::find(games.begin(), games.end(), game) == games.end() &&
                std::find(fresh.begin(), fresh.end(), game) == fresh.end())
                fresh.push_back(game);
        // An index past the end is cut to the size, so index 9 in a list of three appends. The
        // batch keeps its own order.
        games.insert(games.begin() + static_cast<std::ptrdiff_t>(std::min(contentIndex, games.size())), fresh.begin(),
                     fresh.end());
        for (const Game &game : fresh)
            game->setInContentArray(true);
        // Runs once for the whole batch, after all flags are set, and not at all when nothing was
        // new.
        if (onAdd && !fresh.empty())
            onAdd();
        return fresh.size();
    }
    void removeGameFromContent(const Game &game) override
    {
        game->setInContentArray(false);
        games.erase(std::remove(games.begin(), games.end(), game), games.end());
    }
    // The temporary vector holds its own reference, so the record outlives its removal even if the
    // list was its last owner.
    void obliterateGame(const Game &game) override { obliterateGames({game}); }
    void obliterateGames(const std::vector<Game> &gone) override
    {
        for (const Game &game : gone) {
            games.erase(std::remove(games.begin(), games.end(), game), games.end());
            game->setInContentArray(false);
            // The difference from removeGameFromContent: the record's archive is removed as well
            // as its place in the list.
            game->removeArchive();
        }
        ++rearranged;
    }
    void rearrangeObjects() override
    {
        ++rearranged;
        if (onRearrange)
            onRearrange();
    }
    void insertGameToContent(const Game &game, std::size_t arrangedIndex) override
    {
        // As the real controller: an index past the arranged list inserts nothing.
        const auto shown = arrangedObjects();
        // Turns an arranged index into a content position. With content {A, H, B} and H hidden,
        // index 1 means B, so the new record lands between H and B. Index 2, the size of the
        // arranged list, appends. Unlike the other two ways in, this one neither looks for
        // duplicates nor runs onAdd.
        if (arrangedIndex > shown.size())
            return;
        auto at = arrangedIndex < shown.size() ? std::find(games.begin(), games.end(), shown[arrangedIndex])
                                               : games.end();
        games.insert(at, game);
        game->setInContentArray(true);
    }
    std::string tag;
    std::string currentTag() const override { return tag; }
    // Only logs the request; currentTag goes on answering with the field the test set.
    void setCurrentTag(const std::string &tag) override { calls.push_back("tag:" + tag); }
    void setCategoryName(const std::optional<std::string> &name) override
    {
        // A missing name is written as "(nil)", which keeps it apart from an empty one.
        calls.push_back("category:" + name.value_or("(nil)"));
    }
    void rebuildFilter() override { calls.push_back("rebuildFilter"); }
    void rebuildFilterForDownloads() override { calls.push_back("downloads"); }
    void rebuildFilterForDLCWithProductID(const std::optional<std::string> &pid) override
    {
        calls.push_back("dlc:" + pid.value_or("(nil)"));
    }
    void rebuildFilterWithProductID(const std::string &pid, bool filteringLocals) override
    {
        calls.push_back("product:" + pid + (filteringLocals ? ":locals" : ""));
    }
};

class RecordingDownloads final : public VDLibraryDownloads {
public:
    std::vector<std::string> calls; // "queue:<title>", "resume:<title>", ...
    // Plain addresses used for comparison only; they own nothing. Clearing calls does not empty
    // this, so a queued record still counts as queued.
    std::vector<const VDGame *> queued;
    std::vector<std::string> held;
    bool active = false;

    bool hasQueuedGame(const VDGame &game) const override
    {
        return std::find(queued.begin(), queued.end(), &game) != queued.end();
    }
    // Besides logging, makes hasQueuedGame answer true for this record. Neither queueResumeGame,
    // killDownloadForGame nor removeGame touches that state.
    void queueGame(const Game &game) override
    {
        calls.push_back("queue:" + game->title());
        queued.push_back(game.get());
    }
    void queueResumeGame(const Game &game) override { calls.push_back("resume:" + game->title()); }
    bool isQueueActive() const override { return active; }
    // Leaves active alone; a test that needs a running queue sets the field itself.
    void activateQueue() override { calls.push_back("activate"); }
    void showResumePanel() override { calls.push_back("resumePanel"); }
    void pauseDownloadForGame(const Game &game) override { calls.push_back("pause:" + game->title()); }
    void resumeDownloadForGame(const Game &game) override { calls.push_back("resumeDownload:" + game->title()); }
    void killDownloadForGame(const Game &game) override { calls.push_back("kill:" + game->title()); }
    void removeGame(const Game &game) override { calls.push_back("remove:" + game->title()); }
    // The unnamed last argument is left out of the entry, so tests can check the title only.
    void handleDownloadFailForGame(const Game &game, const std::string &title, const std::string &) override
    {
        calls.push_back("fail:" + game->title() + ":" + title);
    }
    std::vector<std::string> heldChunkFolders() const override { return held; }
};

// Logs each request and finishes none: a test that needs the end of an install calls the manager's
// completion method itself.
class RecordingInstalls final : public VDLibraryInstalls {
public:
    std::vector<std::string> calls;

    void installFromDMGForGame(const Game &game) override { calls.push_back("installFromDMG:" + game->title()); }
    void installFromSelfInstallerForGame(const Game &game) override
    {
        calls.push_back("selfInstaller:" + game->title());
    }
    void removeDMGForGame(const Game &game) override { calls.push_back("removeDMG:" + game->title()); }
    void reinstallFromCloudSilentlyForGame(const Game &game) override
    {
        calls.push_back("reinstallSilently:" + game->title());
    }
    void reinstallFromDMGForGame(const Game &game) override { calls.push_back("reinstallFromDMG:" + game->title()); }
    void reinstallFromCloudForGame(const Game &game) override
    {
        calls.push_back("reinstallFromCloud:" + game->title());
    }
    void updateFromCloudForGame(const Game &game) override { calls.push_back("updateFromCloud:" + game->title()); }
    void removeFilesForGame(const Game &game) override { calls.push_back("removeFiles:" + game->title()); }
    void moveFilesToTrashForGame(const Game &game) override { calls.push_back("trash:" + game->title()); }
    void removeGame(const Game &game) override { calls.push_back("remove:" + game->title()); }
    void selfInstallerAlertReturnCode(int code, const Game &game) override
    {
        calls.push_back("selfInstallerAnswer:" + std::to_string(code) + ":" + game->title());
    }
    // A real bundle test: an Info.plist inside the folder.
    bool isApplicationAtURL(const std::optional<std::string> &path) const override
    {
        // The length test comes first so that size() - 4 cannot wrap around, and it also turns
        // down a bare ".app". For "/x/T.app", eight characters long, the comparison starts at 4.
        // The bundle is opened only once the suffix fits; no path answers false.
        return path && path->size() > 4 && path->compare(path->size() - 4, 4, ".app") == 0 &&
               Platform::Bundle::open(*path).has_value();
    }
};

class RecordingShell final : public VDLibraryShell {
public:
    // Holds the record itself, so a test can check which one the alert was about, not just its
    // title.
    struct ShowMe {
        std::string title, message;
        Game game;
        bool showMePrimary;
    };
    // Kept apart from calls, so the order between an alert and the other shell requests is not
    // recorded.
    std::vector<ShowMe> showMe;
    std::vector<std::string> calls;
    int view = 1;

    void showMeAlert(const std::string &title, const std::string &message, const Game &game,
                     bool showMeIsPrimary) override
    {
        showMe.push_back({title, message, game, showMeIsPrimary});
    }
    void switchMainViewToWebWithURL(const std::optional<std::string> &url) override
    {
        calls.push_back("web:" + url.value_or("(nil)"));
    }
    void XAPIRequest(const std::string &action, const std::string &callback, const std::string &parameter) override
    {
        // Joins the parts in argument order, for example "xapi:loginrequired:VDGameManagerAction:"
        // followed by the parameter.
        calls.push_back("xapi:" + action + ":" + callback + ":" + parameter);
    }
    void loadProductPage(const std::string &pid) override { calls.push_back("productPage:" + pid); }
    void animateBoxshotWithName(const std::string &name) override { calls.push_back("animate:" + name); }
    void miniaturizeMainWindow() override { calls.push_back("miniaturize"); }
    int currentView() const override { return view; }
    void showGameInspector() override { calls.push_back("inspector"); }
    void showManualWindowForGame(const Game &game) override { calls.push_back("manual:" + game->title()); }
    // Accepts a null record, which is logged as "addLocal:" with nothing after it.
    void showAddLocalWindow(const Game &game) override { calls.push_back("addLocal:" + (game ? game->title() : "")); }
    void showRemovePanelForGame(const Game &game) override { calls.push_back("removePanel:" + game->title()); }
    void showLinkPanelForLocalGame(const Game &game) override { calls.push_back("linkPanel:" + game->title()); }
    void highlightMyGames() override { calls.push_back("highlightMyGames"); }
    void reviewForGame(const Game &game) override { calls.push_back("review:" + game->title()); }
};

// Records each play request and keeps its completion for the test to answer.
class RecordingPlayer final : public VDLibraryPlayer {
public:
    std::vector<std::string> requests; // titles
    // Entry i belongs to requests[i]. Nothing runs a completion until the test does, so a play
    // request stays open and its later effects can be checked separately.
    std::vector<Completion> pending;

    void playTheGame(const Game &game, Completion completion) override
    {
        requests.push_back(game->title());
        pending.push_back(std::move(completion));
    }
};

class RecordingNotifications final : public Platform::UserNotifications {
public:
    std::vector<Platform::UserNotification> delivered;
    void deliver(const Platform::UserNotification &notification) override { delivered.push_back(notification); }
    // Ignored, so delivered also keeps banners that were withdrawn later.
    void withdraw(const std::string &) override {}
};

} // namespace OrvelleTest
