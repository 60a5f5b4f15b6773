#pragma once
// The cells of a My Games row, one widget per column, each bound to its row's record
// through a VDGameCellBinding (refreshes reach it on the main loop only).

#include "Client/LibraryViews/Controls/VDBoxshotImageView.hpp"
#include "Client/LibraryViews/Controls/VDCellText.hpp"
#include "Client/LibraryViews/VDActionButton.hpp"
#include "Client/LibraryViews/VDActionMenuButton.hpp"
#include "Client/LibraryViews/VDGameCellBinding.hpp"
#include "Client/LibraryViews/VDProgressIndicator.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/togglebutton.h>
#include <memory>

class VDGameCell : public Gtk::Box {
  public:
    // shows: told when the cell starts and stops showing a record (VDGameCellBinding).
    explicit VDGameCell(VDGameCellBinding::Shows shows = {});
    // fillNow false: bound without showing the record yet (its row is far from the view),
    // the cell hidden meanwhile; fill() shows it. These three tell whether they showed or hid
    // the cell.
    bool bind(const std::shared_ptr<VDGame> &game, bool fillNow = true);
    bool fill();
    // Hidden, still bound, until the next fill or bind (its record is about to change).
    bool hideUntilFilled();
    void unbind() { binding_.unbind(); }
    std::shared_ptr<VDGame> game() const { return binding_.game(); }

    // Where the table's near-row fill keeps this cell while it is bound.
    static constexpr std::size_t notKept = static_cast<std::size_t>(-1);
    std::size_t nearFillIndex = notKept;

  protected:
    virtual void refresh(VDGame &game) = 0;

  private:
    bool setShown(bool shown);
    VDGameCellBinding binding_;
};

// Box art (with the record's state overlays).
class VDGameImageCell : public VDGameCell {
  public:
    VDGameImageCell();
    const VDBoxshotImageView &art() const { return art_; }

  protected:
    void refresh(VDGame &game) override;

  private:
    VDBoxshotImageView art_;
};

// Title, help tag and, while it runs, the download's bar and text. Its widgets are made when
// it first shows a record: most of the rows GTK keeps around the view never do before a
// narrower list takes them apart.
class VDGameTitleCell : public VDGameCell {
  public:
    using HelpHandler = std::function<void(Gtk::Widget &button, const std::shared_ptr<VDGame> &)>;
    explicit VDGameTitleCell(HelpHandler onHelp);
    ~VDGameTitleCell() override;
    const VDCellText &titleLabel() { return parts().title; }
    const VDProgressIndicator &progress() { return parts().progress; }
    const Gtk::Label &progressLabel() { return parts().progressText; }

  protected:
    void refresh(VDGame &game) override;

  private:
    struct Parts {
        Parts();
        Gtk::Box line;
        VDCellText title;
        Gtk::Button help;
        Gtk::Picture helpImage;
        VDProgressIndicator progress;
        Gtk::Label progressText;
    };
    Parts &parts();

    HelpHandler onHelp_;
    std::unique_ptr<Parts> parts_;
};

// Status button and Action pop-up, made when the cell first shows a record.
class VDGameStatusCell : public VDGameCell {
  public:
    VDGameStatusCell(const VDGameViewEnvironment &environment, std::function<ActionMenuMoment()> moment);
    ~VDGameStatusCell() override;
    VDActionButton &statusButton() { return parts().status; }
    VDActionMenuButton &actionMenu() { return parts().menu; }

  protected:
    void refresh(VDGame &game) override;

  private:
    struct Parts {
        Parts(const VDGameViewEnvironment &environment, std::function<ActionMenuMoment()> moment);
        VDActionButton status;
        VDActionMenuButton menu;
    };
    Parts &parts();

    const VDGameViewEnvironment &environment_;
    std::function<ActionMenuMoment()> moment_;
    std::unique_ptr<Parts> parts_;
};

// One line of text from the record; also the last-played column (VDLastPlayedCell), its text
// vertically centred as the text cells are (VDCenteredTextFieldCell).
class VDGameTextCell : public VDGameCell {
  public:
    using Text = std::function<std::string(VDGame &)>;
    explicit VDGameTextCell(Text text);
    const VDCellText &label() const { return label_; }

  protected:
    void refresh(VDGame &game) override;

    VDCellText label_;

  private:
    Text text_;
};

// The size column: the size and its small help button, which stays away while the column
// is too narrow for both (the view controller says when).
class VDGameSizeCell : public VDGameTextCell {
  public:
    using HelpHandler = std::function<void(Gtk::Widget &button)>;
    VDGameSizeCell(Text text, HelpHandler onHelp, sigc::signal<void(bool)> &buttonHiddenChanged,
                   bool buttonHidden);
    // Made when first shown (a row far from the view shows none): null until then.
    Gtk::ToggleButton *sizeButton() { return button_.get(); }

  protected:
    void refresh(VDGame &game) override;

  private:
    void showButton();

    HelpHandler onHelp_;
    std::unique_ptr<Gtk::ToggleButton> button_;
    bool buttonHidden_;
};
