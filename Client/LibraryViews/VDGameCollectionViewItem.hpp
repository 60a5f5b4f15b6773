#pragma once
// One tile of the My Games grid, 256 x 216: box art with the download's strip, a bar with
// title and genre, a bar with the status button, the Action pop-up and the mini help
// button (VDCoItemButton). Selection comes from the grid, hover from the pointer (this box
// does VDCoItemHoverView's job); selection wins. Only a
// double click on the box art plays the game.

#include "Client/LibraryViews/Controls/VDColoredView.hpp"
#include "Client/LibraryViews/GameTileState.hpp"
#include "Client/LibraryViews/VDActionButton.hpp"
#include "Client/LibraryViews/VDActionMenuButton.hpp"
#include "Client/LibraryViews/VDCoItemImageView.hpp"
#include "Client/LibraryViews/VDGameCellBinding.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>

class VDGameCollectionViewItem : public Gtk::Box {
  public:
    using HelpHandler = std::function<void(Gtk::Widget &button, const std::shared_ptr<VDGame> &)>;
    VDGameCollectionViewItem(const VDGameViewEnvironment &environment,
                             std::function<ActionMenuMoment()> moment, HelpHandler onHelp);

    void bind(const std::shared_ptr<VDGame> &game) { binding_.bind(game); }
    void unbind() { binding_.unbind(); }
    std::shared_ptr<VDGame> game() const { return binding_.game(); }

    void setSelected(bool selected);
    void setHovered(bool hovered);
    bool isSelected() const { return selected_; }
    bool isHovered() const { return hovered_; }
    // Recolours for the state and the appearance.
    void updateColors();
    const GameTileLook &look() const { return look_; }
    const VDCoItemImageView &art() const { return art_; }
    VDActionMenuButton &actionMenu() { return menu_; }

    // Status and amount on two lines: every " - " becomes a line break.
    static std::string progressTextForTile(const std::string &progressText);

  private:
    void refresh(VDGame &game);

    const VDGameViewEnvironment &environment_;
    VDGameCellBinding binding_;
    Gtk::Box rounded_;
    Gtk::Overlay artOverlay_;
    VDCoItemImageView art_;
    VDColoredView progressView_;
    Gtk::Label progressText_;
    VDColoredView titleBar_;
    Gtk::Label title_;
    Gtk::Label genre_;
    VDColoredView actionBar_;
    VDActionButton status_;
    VDActionMenuButton menu_;
    Gtk::Button miniHelp_;
    Gtk::Picture miniHelpImage_;
    bool selected_ = false;
    bool hovered_ = false;
    GameTileLook look_;
};
