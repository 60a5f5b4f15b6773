#pragma once
// The drawn tile as the windows' icon. GTK 4 takes window icons by name only: the tile goes
// into a private icon theme folder, under a new name each time so no cached picture is
// reused. A tile that cannot be written (a full or unwritable folder) is logged and the icon
// shown stays; it never ends the program. Main thread only.

#include "Client/Shell/DockTileView.hpp"

#include <filesystem>
#include <string>

class DockTileWindowIcon {
  public:
    // root: the private icon theme folder, made when first needed.
    explicit DockTileWindowIcon(std::filesystem::path root);

    // The plain application icon while no count shows, else the drawn tile.
    void show(const DockTileView &view);

    // The icon name the windows were given last.
    const std::string &shownName() const { return shownName_; }

  private:
    bool writeTile(const DockTileView &view, const std::string &name);

    std::filesystem::path root_;
    bool searched_ = false;
    unsigned serial_ = 0;
    std::string shownFile_;
    std::string shownName_;
};
