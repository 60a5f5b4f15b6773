/*
 * Adapts a game array controller to the library's game list interface by holding a reference and
 * overriding each operation with a forward to it.
 */
#pragma once
// The library manager's view of the game list controller: its content is the library.

#include "Client/Library/VDLibraryGameList.hpp"

// A declaration is enough for the reference held below; the source file includes the full class.
class VDGameArrayController;

class VDGameListLibrarySeam final : public VDLibraryGameList {
public:
    // The controller is not owned and must outlive this object.
    explicit VDGameListLibrarySeam(VDGameArrayController &controller) : controller_(controller) {}

    std::vector<Game> content() const override;
    std::vector<Game> arrangedObjects() const override;
    void addGameToContent(const Game &game) override;
    void insertGameToContent(const Game &game, std::size_t arrangedIndex) override;
    std::size_t insertGamesIntoContent(const std::vector<Game> &games, std::size_t contentIndex) override;
    void removeGameFromContent(const Game &game) override;
    void obliterateGame(const Game &game) override;
    void obliterateGames(const std::vector<Game> &games) override;
    void rearrangeObjects() override;
    void setCurrentTag(const std::string &tag) override;
    std::string currentTag() const override;
    void setCategoryName(const std::optional<std::string> &name) override;
    void rebuildFilter() override;
    void rebuildFilterForDownloads() override;
    void rebuildFilterForDLCWithProductID(const std::optional<std::string> &parentProductID) override;
    void rebuildFilterWithProductID(const std::string &productID, bool filteringLocals) override;

private:
    // A reference cannot be rebound, so one seam serves one controller for life. Const methods
    // here may still call the controller's non-const ones.
    VDGameArrayController &controller_;
};
