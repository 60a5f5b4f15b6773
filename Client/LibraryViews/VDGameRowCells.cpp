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

VDGameTitleCell::VDGameTitleCell(HelpHandler onHelp) : onHelp_(std::move(onHelp))
{
    set_orientation(Gtk::Orientation::VERTICAL);
    set_spacing(4);
    set_valign(Gtk::Align::CENTER);
}

VDGameTitleCell::~VDGameTitleCell() = default;

VDGameTitleCell::Parts::Parts() : line(Gtk::Orientation::HORIZONTAL, 6)
{
    title.add_css_class("vd-title");
    title.set_hexpand(true);
    title.set_valign(Gtk::Align::CENTER);
    help.add_css_class("vd-hover-button");
    help.set_child(helpImage);
    help.set_valign(Gtk::Align::CENTER);
    line.append(title);
    line.append(help);
    progress.set_hexpand(true);
    progressText.add_css_class("vd-progress-text");
    progressText.set_xalign(0);
    // The progress line ("… of … downloaded - about … remaining") runs on to a second line
    // rather than lose its end in a narrow title column.
    progressText.set_wrap(true);
    progressText.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    progressText.set_lines(2);
    progressText.set_ellipsize(Pango::EllipsizeMode::END);
}

VDGameTitleCell::Parts &VDGameTitleCell::parts()
{
    if (!parts_) {
        parts_ = std::make_unique<Parts>();
        parts_->help.signal_clicked().connect([this] {
            if (onHelp_)
                onHelp_(parts_->help, game());
        });
        append(parts_->line);
        append(parts_->progress);
        append(parts_->progressText);
    }
    return *parts_;
}

void VDGameTitleCell::refresh(VDGame &game)
{
    auto &parts = this->parts();
    parts.title.set_text(game.title()); // plain text, never markup
    const bool help = game.helpButtonVisible();
    parts.help.set_visible(help);
    if (help)
        parts.helpImage.set_paintable(ResourceTextures::named(game.helpButtonImage()));
    const bool bar = game.progressBarVisible();
    parts.progress.set_visible(bar);
    parts.progress.setValue(game.progressPercentComplete() / 100.0);
    const std::string text = game.progressText();
    parts.progressText.set_visible(bar && !text.empty());
    parts.progressText.set_text(text);
}

VDGameStatusCell::VDGameStatusCell(const VDGameViewEnvironment &environment,
                                   std::function<ActionMenuMoment()> moment)
    : environment_(environment), moment_(std::move(moment))
{
    set_valign(Gtk::Align::CENTER);
}

VDGameStatusCell::~VDGameStatusCell() = default;

VDGameStatusCell::Parts::Parts(const VDGameViewEnvironment &environment, std::function<ActionMenuMoment()> moment)
    : menu(environment, std::move(moment))
{
    menu.set_valign(Gtk::Align::CENTER);
}

VDGameStatusCell::Parts &VDGameStatusCell::parts()
{
    if (!parts_) {
        parts_ = std::make_unique<Parts>(environment_, moment_);
        parts_->status.signal_clicked().connect([this] {
            if (auto game = this->game(); game && environment_.performDefaultAction)
                environment_.performDefaultAction(game);
        });
        append(parts_->status);
        append(parts_->menu);
    }
    return *parts_;
}

void VDGameStatusCell::refresh(VDGame &game)
{
    auto &parts = this->parts();
    parts.status.showGame(game);
    parts.menu.setGame(game.shared_from_this());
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
    : VDGameTextCell(std::move(text)), onHelp_(std::move(onHelp)), buttonHidden_(buttonHidden)
{
    // The button follows the size on its line.
    label_.set_hexpand(false);
    label_.setSizedToText(true);
    // The signal's connection ends with this cell.
    buttonHiddenChanged.connect(sigc::track_obj(
        [this](bool hidden) {
            buttonHidden_ = hidden;
            showButton();
        },
        *this));
}

void VDGameSizeCell::refresh(VDGame &game)
{
    VDGameTextCell::refresh(game);
    showButton();
}

void VDGameSizeCell::showButton()
{
    const bool shown = !buttonHidden_ && !label().get_text().empty();
    if (!button_) {
        if (!shown)
            return;
        button_ = std::make_unique<Gtk::ToggleButton>();
        button_->set_icon_name("help-about-symbolic");
        button_->add_css_class("vd-hover-button");
        button_->add_css_class("vd-size-help");
        button_->set_valign(Gtk::Align::CENTER);
        button_->signal_toggled().connect([this] {
            if (button_->get_active() && onHelp_)
                onHelp_(*button_);
        });
        append(*button_);
    }
    button_->set_visible(shown);
}
