/*
 * Implements the engine's interfaces for a game, its server details, alerts, library and folders
 * in memory, so a test can run download code without a real game or server. Tests set the plain
 * fields first, the engine then calls in, and the lists show afterwards what it asked for and in
 * which order. Alert handlers and automatic answers run before the call that received them
 * returns, so the engine's callbacks are nested inside its own calls. With no automatic answer
 * set, a request stays open until the test calls one of its stored handlers.
 */
#pragma once
// Fakes of the parts the download engine calls that are built elsewhere.

#include "Client/Downloads/DownloadAlerts.hpp"
#include "Client/Downloads/DownloadDetailsSource.hpp"
#include "Client/Downloads/DownloadLibrary.hpp"
#include "Client/Downloads/DownloadableGame.hpp"

#include <map>
#include <mutex>
#include <vector>

namespace DownloadTest {

struct FakeGame : Downloads::DownloadableGame {
    std::string id = "1001", name = "Test Game", currentStatus, checksum, installDir, downloadPath,
                progressText;
    bool demo = false;
    double fraction = 0;
    std::vector<std::string> statuses;
    // Operations end, and so leave, on worker threads while the test queues new ones: as
    // guarded as the real game's observers.
    std::mutex mutex;
    // Ordered by token, and tokens only rise, so handlers run in the order they were added.
    std::map<ObserverToken, std::function<void()>> observers;
    ObserverToken next = 1;

    std::string productID() const override { return id; }
    std::string title() const override { return name; }
    bool isTaggedWithDemo() const override { return demo; }
    std::string versionInt() const override { return "3"; }
    Platform::ImageRef picture;
    Platform::ImageRef boxshotImage() override { return picture; }
    std::string status() const override { return currentStatus; }
    void setStatus(const std::string &s) override
    {
        // The handlers run from a copy after the lock is released. One that adds or removes an
        // observer would otherwise lock the same mutex twice, and an erase could break the loop.
        // An observer removed while the loop runs can therefore still be called once more.
        std::map<ObserverToken, std::function<void()>> copy;
        {
            std::lock_guard lock(mutex);
            currentStatus = s;
            statuses.push_back(s);
            copy = observers;
        }
        for (auto &[token, handler] : copy)
            handler();
    }
    // Tells no observer and adds nothing to `statuses`, which therefore lists set values only.
    void removeStatus() override { currentStatus.clear(); }
    void setProgressText(const std::string &t) override { progressText = t; }
    void setProgressFraction(double f) override { fraction = f; }
    std::string md5Checksum() const override { return checksum; }
    void setMd5Checksum(const std::string &c) override { checksum = c; }
    void setInstallDir(const std::string &d) override { installDir = d; }
    void setDownloadPath(const std::string &p) override { downloadPath = p; }
    ObserverToken addStatusObserver(std::function<void()> handler) override
    {
        std::lock_guard lock(mutex);
        observers[next] = std::move(handler);
        // The first token is 1, the next 2. Tokens are not reused, so removing an old one late
        // cannot take away a newer handler.
        return next++;
    }
    void removeStatusObserver(ObserverToken token) override
    {
        std::lock_guard lock(mutex);
        observers.erase(token);
    }
};

struct FakeDetails : Downloads::DownloadDetailsSource {
    struct Request {
        std::string method;
        Platform::Array params;
        std::function<void(const Platform::Dictionary &)> success;
        std::function<void(std::optional<Platform::Error>, std::optional<Platform::Dictionary>)> failure;
    };
    bool loggedIn = true;
    std::vector<Request> requests;
    std::vector<std::pair<std::string, Platform::Array>> sent;
    // Answers every request at once when set; otherwise requests wait in `requests`.
    std::optional<Platform::Dictionary> autoAnswer;
    // Fails every request at once with these when set.
    std::optional<std::pair<std::optional<Platform::Error>, std::optional<Platform::Dictionary>>> autoFailure;

    bool isLoggedIn() const override { return loggedIn; }
    std::string userID() const override { return loggedIn ? "42" : ""; }
    void request(const std::string &method, const Platform::Array &params,
                 std::function<void(const Platform::Dictionary &)> success,
                 std::function<void(std::optional<Platform::Error>, std::optional<Platform::Dictionary>)>
                     failure) override
    {
        // Recorded before any answer, so a handler that looks at `requests` finds its own request
        // there. The parameters are called, not the stored copies, because a nested request may
        // make the vector move its elements. If both automatic fields are set, success wins.
        requests.push_back({method, params, success, failure});
        if (autoAnswer)
            success(*autoAnswer);
        else if (autoFailure)
            failure(autoFailure->first, autoFailure->second);
    }
    void send(const std::string &method, const Platform::Array &params) override
    {
        sent.emplace_back(method, params);
    }
};

struct FakeAlerts : Downloads::DownloadAlerts {
    std::vector<Downloads::DownloadAlert> shown;
    int answer = 1001;
    void show(const Downloads::DownloadAlert &alert, std::function<void(int)> handler) override
    {
        // Recorded before the handler runs, so alerts raised from inside it come later in the
        // list. The handler may be empty, and calling an empty one would throw.
        shown.push_back(alert);
        if (handler)
            handler(answer);
    }
    bool has(const std::string &title) const
    {
        for (auto &a : shown)
            if (a.title == title)
                return true;
        return false;
    }
};

struct FakeLibrary : Downloads::DownloadLibrary {
    // Repeated calls stay visible as repeated entries, and the shared pointers keep the games
    // alive as long as this library.
    std::vector<std::shared_ptr<Downloads::DownloadableGame>> completed, killed, removed, loginRequests;
    void downloadComplete(const std::shared_ptr<Downloads::DownloadableGame> &g) override
    {
        completed.push_back(g);
    }
    void downloadKill(const std::shared_ptr<Downloads::DownloadableGame> &g) override { killed.push_back(g); }
    void removeGame(const std::shared_ptr<Downloads::DownloadableGame> &g) override { removed.push_back(g); }
    void requestLoginToQueue(const std::shared_ptr<Downloads::DownloadableGame> &g) override
    {
        loginRequests.push_back(g);
    }
};

struct FakeFolders : Downloads::DownloadFolders {
    // Empty until a test sets them; the engine then gets no folder at all.
    std::optional<std::filesystem::path> games, demos;
    std::optional<std::filesystem::path> gamesDownloadDirectory() override { return games; }
    std::optional<std::filesystem::path> demosDownloadDirectory() override { return demos; }
};

} // namespace DownloadTest
