#pragma once
// The game list controller as the library manager uses it: its content is the library.
// Implemented by the game list controller; tests use a plain list.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VDGame;

class VDLibraryGameList {
public:
    using Game = std::shared_ptr<VDGame>;
    virtual ~VDLibraryGameList() = default;

    // Every record of the library, in library order.
    virtual std::vector<Game> content() const = 0;
    // The records the current filter shows, in display order.
    virtual std::vector<Game> arrangedObjects() const = 0;

    // Adds the record when it is not in the content yet; from then on it saves itself.
    virtual void addGameToContent(const Game &game) = 0;
    // The same, placed at that position of the arranged records.
    virtual void insertGameToContent(const Game &game, std::size_t /*arrangedIndex*/) { addGameToContent(game); }
    // Places the records not in the content yet at that content index, keeping their order;
    // how many it placed.
    virtual std::size_t insertGamesIntoContent(const std::vector<Game> &games, std::size_t contentIndex) = 0;
    // Takes the record out of the content, leaving its archive file; no rearrangement.
    virtual void removeGameFromContent(const Game &game) = 0;
    // Removes the records, rearranges and deletes their archive files.
    virtual void obliterateGame(const Game &game) = 0;
    virtual void obliterateGames(const std::vector<Game> &games) = 0;
    virtual void rearrangeObjects() = 0;

    virtual void setCurrentTag(const std::string &tag) = 0;
    // The tag of the selected library category ("" for none).
    virtual std::string currentTag() const { return {}; }
    virtual void setCategoryName(const std::optional<std::string> &name) = 0;
    virtual void rebuildFilter() = 0;
    virtual void rebuildFilterForDownloads() = 0;
    virtual void rebuildFilterForDLCWithProductID(const std::optional<std::string> &parentProductID) = 0;
    virtual void rebuildFilterWithProductID(const std::string &productID, bool filteringLocals) = 0;
};
