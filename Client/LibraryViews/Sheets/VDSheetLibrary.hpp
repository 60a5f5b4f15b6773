#pragma once
// What the Add Your Own, Link and Remove sheets ask of the library manager. The running
// application passes an adapter over the manager; tests a recording stand-in.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class VDGame;

class VDSheetLibrary {
  public:
    using Game = std::shared_ptr<VDGame>;
    using Games = std::vector<Game>;
    virtual ~VDSheetLibrary() = default;

    virtual bool isSignedIn() const = 0;
    // Every record of the library, hidden ones included.
    virtual Games games() const = 0;
    // Checks the location and reports its own errors; nullptr when nothing was added.
    virtual Game insertLocalGame(const std::optional<std::string> &appPath, const std::string &title,
                                 const std::string &category) = 0;
    virtual void linkLocalGame(const Game &local, const Game &cloud) = 0;
    virtual void unlinkLocalGame(const Game &local) = 0;
    // Opens the Link sheet for the game.
    virtual void linkToCloudForGame(const Game &local) = 0;
    // Shows the running alert (title and message filled with the game's title) when it runs.
    virtual bool isGameRunning(const Game &game, const std::string &alertTitle,
                               const std::string &alertMessage) = 0;
    // Takes the record (and, for a store game, what is left of it) out of the library.
    virtual void removeFilesComplete(const Game &game) = 0;

    // Which items the application chooser lets the user pick.
    virtual bool panelShouldEnableURL(const std::string &) const { return true; }

    bool containsGameTaggedWith(const std::string &tag) const;
    bool contains(const Game &game) const;
};
