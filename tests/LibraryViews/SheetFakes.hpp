/*
 * Stands in for the library behind the sheets, keeping its state in public members that a test
 * sets or reads directly. Calls that act on the library append a "verb:title" style line to one
 * shared log, so a test can compare both content and order. The add helpers fill the list without
 * logging, which keeps a test's preparation out of that comparison.
 */
#pragma once
// A library for the sheets' decisions: a plain list of records, a set of running games, and
// a log of what the sheets asked of the library manager.

#include "Client/Games/VDGame.hpp"
#include "Client/LibraryViews/Sheets/VDSheetLibrary.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace OrvelleTest {

class RecordingSheetLibrary final : public VDSheetLibrary {
  public:
    Games content;
    bool signedIn = true;
    bool refuseInsert = false;
    std::set<std::string> running; // titles
    std::vector<std::string> calls;

    bool isSignedIn() const override { return signedIn; }
    Games games() const override { return content; }
    Game insertLocalGame(const std::optional<std::string> &appPath, const std::string &title,
                         const std::string &category) override
    {
        // Logged before the refusal check, so a refused insert still shows. A missing path or
        // category leaves its part empty, as in "insert:/games/Harbor.app|Far Harbor|".
        calls.push_back("insert:" + appPath.value_or("") + "|" + title + "|" + category);
        if (refuseInsert)
            return nullptr;
        auto game = VDGame::createAsLocal(appPath.value_or(""), title, category);
        content.push_back(game);
        return game;
    }
    void linkLocalGame(const Game &local, const Game &cloud) override
    {
        calls.push_back("link:" + local->title() + ">" + cloud->title());
    }
    void unlinkLocalGame(const Game &local) override { calls.push_back("unlink:" + local->title()); }
    void linkToCloudForGame(const Game &local) override { calls.push_back("linkSheet:" + local->title()); }
    bool isGameRunning(const Game &game, const std::string &, const std::string &) override
    {
        // Only a running game leaves a log line; a check that finds nothing running is silent, so
        // expected logs need not list it.
        if (!running.count(game->title()))
            return false;
        calls.push_back("runningAlert:" + game->title());
        return true;
    }
    void removeFilesComplete(const Game &game) override
    {
        calls.push_back("removeRecord:" + game->title());
        // A game that is not in the list leaves content unchanged, though the call is still
        // logged.
        content.erase(std::remove(content.begin(), content.end(), game), content.end());
    }

    Game addCloud(const std::string &title, std::vector<std::string> moreTags = {},
                  const std::string &appType = "")
    {
        // The product ID follows from the title, "P-Store" for "Store", so two cloud games with
        // one title would share an ID.
        auto game = VDGame::createWithProductID("P-" + title, title, false, appType, "", "", "", "", "");
        game->addTag("cloud");
        for (const auto &tag : moreTags)
            game->addTag(tag);
        content.push_back(game);
        return game;
    }
    Game addLocal(const std::string &title)
    {
        auto game = VDGame::createAsLocal("/Applications/" + title + ".app", title, "Action");
        content.push_back(game);
        return game;
    }
};

} // namespace OrvelleTest
