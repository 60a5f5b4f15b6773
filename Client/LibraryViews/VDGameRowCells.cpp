#include "Client/LibraryViews/VDGameRowCells.hpp"

#include "Client/Games/VDGame.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"
#include "Platform/UI/Image.hpp"

#include <sigc++/adaptors/track_obj.h>

#include <utility>

VDGameCell::VDGameCell(VDGameCellBinding::Shows shows)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), binding_([this](VDGame &game) { refresh(game); }, std::move(shows))
{
    set_valign(Gtk::Align::FILL);
}

bool VDGameCell::bind(const std::shared_ptr<VDGame> &game, bool fillNow)
{
    // A row the list moves makes GTK restyle every row after it, skipping hidden widgets: a
    // scroll moves rows at each step, and those far from the view would be restyled for nothing.
    const bool shownOrHidden = setShown(fillNow);
    binding_.bind(game, fillNow);
    return shownOrHidden;
}

bool VDGameCell::fill()
{
    const bool shown = setShown(true);
    binding_.show();
    return shown;
}

bool VDGameCell::hideUntilFilled()
{
    return setShown(false);
}

bool VDGameCell::setShown(bool shown)
{
    // The table's own cell holding this one is what hides: a scroll step measures and places
    // the two hundred rows the list keeps, and a row then skips its hidden cells at once. The
    // table makes those cells only for shown columns and never hides them itself; the row's
    // own least height keeps a row of hidden cells as tall as the others. Through the toolkit's
    // own calls: the holder has no wrapper of ours, and looking one up at every bind cost more
    // than showing or hiding it.
    GtkWidget *self = GTK_WIDGET(gobj());
    GtkWidget *parent = gtk_widget_get_parent(self);
    GtkWidget *holder = parent ? parent : self;
    if (parent && !gtk_widget_get_visible(self))
        gtk_widget_set_visible(self, true); // hidden itself while it had no holder yet
    if (bool(gtk_widget_get_visible(holder)) == shown)
        return false;
    gtk_widget_set_visible(holder, shown);
    return true;
}

VDGameImageCell::VDGameImageCell()
    : VDGameCell([](VDGame &game, bool shown) { game.setPictureShown(VDArtFamily::Boxshot, shown); })
{
    art_.set_size_request(72, -1);
    art_.set_hexpand(true);
    art_.set_margin_top(6);
    art_.set_margin_bottom(6);
    append(art_);
}

void VDGameImageCell::refresh(VDGame &game)
{
    // Drawn into a texture only once the row is on screen.
    art_.setPicture(game.boxshotImageWithBadge());
}

VDGameTitleCell::VDGameTitleCell(HelpHandler onHelp) : line_(Gtk::Orientation::HORIZONTAL, 6)
{
    set_orientation(Gtk::Orientation::VERTICAL);
    set_spacing(4);
    set_valign(Gtk::Align::CENTER);
    title_.add_css_class("vd-title");
    title_.set_hexpand(true);
    title_.set_valign(Gtk::Align::CENTER);
    help_.add_css_class("vd-hover-button");
    help_.set_child(helpImage_);
    help_.set_valign(Gtk::Align::CENTER);
    help_.signal_clicked().connect([this, onHelp] {
        if (onHelp)
            onHelp(help_, game());
    });
    line_.append(title_);
    line_.append(help_);
    progress_.set_hexpand(true);
    progressText_.add_css_class("vd-progress-text");
    progressText_.set_xalign(0);
    // The progress line ("… of … downloaded - about … remaining") runs on to a second line
    // rather than lose its end in a narrow title column.
    progressText_.set_wrap(true);
    progressText_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    progressText_.set_lines(2);
    progressText_.set_ellipsize(Pango::EllipsizeMode::END);
    append(line_);
    append(progress_);
    append(progressText_);
}

void VDGameTitleCell::refresh(VDGame &game)
{
    title_.set_text(game.title()); // plain text, never markup
    const bool help = game.helpButtonVisible();
    help_.set_visible(help);
    if (help)
        helpImage_.set_paintable(ResourceTextures::named(game.helpButtonImage()));
    const bool bar = game.progressBarVisible();
    progress_.set_visible(bar);
    progress_.setValue(game.progressPercentComplete() / 100.0);
    const std::string text = game.progressText();
    progressText_.set_visible(bar && !text.empty());
    progressText_.set_text(text);
}

VDGameStatusCell::VDGameStatusCell(const VDGameViewEnvironment &environment,
                                   std::function<ActionMenuMoment()> moment)
    : environment_(environment), menu_(environment, std::move(moment))
{
    set_valign(Gtk::Align::CENTER);
    status_.signal_clicked().connect([this] {
        if (auto game = this->game(); game && environment_.performDefaultAction)
            environment_.performDefaultAction(game);
    });
    menu_.set_valign(Gtk::Align::CENTER);
    append(status_);
    append(menu_);
}

void VDGameStatusCell::refresh(VDGame &game)
{
    status_.showGame(game);
    menu_.setGame(game.shared_from_this());
}

VDGameTextCell::VDGameTextCell(Text text) : text_(std::move(text))
{
    label_.add_css_class("vd-nontitle");
    label_.set_hexpand(true);
    label_.set_valign(Gtk::Align::CENTER);
    label_.set_vexpand(true);
    append(label_);
}

void VDGameTextCell::refresh(VDGame &game)
{
    label_.set_text(text_ ? text_(game) : std::string());
}

VDGameSizeCell::VDGameSizeCell(Text text, HelpHandler onHelp, sigc::signal<void(bool)> &buttonHiddenChanged,
                               bool buttonHidden)
    : VDGameTextCell(std::move(text)), buttonHidden_(buttonHidden)
{
    // The button follows the size on its line.
    label_.set_hexpand(false);
    label_.setSizedToText(true);
    button_.set_icon_name("help-about-symbolic");
    button_.add_css_class("vd-hover-button");
    button_.add_css_class("vd-size-help");
    button_.set_valign(Gtk::Align::CENTER);
    button_.signal_toggled().connect([this, onHelp] {
        if (button_.get_active() && onHelp)
            onHelp(button_);
    });
    append(button_);
    // The signal's connection ends with this cell.
    buttonHiddenChanged.connect(sigc::track_obj(
        [this](bool hidden) {
            buttonHidden_ = hidden;
            showButton();
        },
        *this));
    showButton();
}

void VDGameSizeCell::refresh(VDGame &game)
{
    VDGameTextCell::refresh(game);
    showButton();
}

void VDGameSizeCell::showButton()
{
    button_.set_visible(!buttonHidden_ && !label().get_text().empty());
}
