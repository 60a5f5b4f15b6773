/*
 * Builds the tile's widgets once, then refills them from whichever record the binding passes to
 * refresh. Selection and hover are two flags that updateColors turns into colours and tint through
 * GameTileState::look. The click handlers ask for the bound record when they run, so a recycled
 * tile acts on the one it shows at that moment. The environment is held by reference and must
 * outlive the tile.
 */
#include "Client/LibraryViews/VDGameCollectionViewItem.hpp"

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGenreTransformer.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"
#include "Platform/UI/Appearance.hpp"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

namespace {

// Channels run from 0 to 255 and become fractions, so 51 gives 0.2; alpha is a fraction already.
Gdk::RGBA color(const std::array<int, 3> &c, double alpha = 1)
{
    Gdk::RGBA rgba;
    rgba.set_rgba(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, alpha);
    return rgba;
}

constexpr int actionBarHeight = 36;

} // namespace

std::string VDGameCollectionViewItem::progressTextForTile(const std::string &progressText)
{
    std::string result;
    for (std::size_t i = 0; i < progressText.size();) {
        // All three characters must match: "A - B - C" becomes three lines, while the hyphen in
        // "A-B" is copied.
        if (progressText.compare(i, 3, " - ") == 0) {
            result += '\n';
            i += 3;
        } else {
            result += progressText[i++];
        }
    }
    return result;
}

// The binding's first function needs the widgets, and runs only once a record is bound. The second
// touches the record alone, because the binding is destroyed after the widgets declared below it
// and may call it then.
VDGameCollectionViewItem::VDGameCollectionViewItem(const VDGameViewEnvironment &environment,
                                                   std::function<ActionMenuMoment()> moment,
                                                   HelpHandler onHelp)
    : Gtk::Box(Gtk::Orientation::VERTICAL), environment_(environment),
      binding_([this](VDGame &game) { refresh(game); },
               [](VDGame &game, bool shown) { game.setPictureShown(VDArtFamily::Badge, shown); }),
      rounded_(Gtk::Orientation::VERTICAL),
      titleBar_(Gtk::Orientation::VERTICAL, 2), actionBar_(Gtk::Orientation::HORIZONTAL, 6),
      menu_(environment, std::move(moment))
{
    set_size_request(256, 216);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::START);
    rounded_.add_css_class("vd-tile");
    rounded_.set_overflow(Gtk::Overflow::HIDDEN);
    // This asks for 228 by 188. Of that height the art needs at least 104 and the action bar 36,
    // which leaves 48 for the title bar.
    rounded_.set_size_request(256 - 28, 216 - 28);

    art_.set_vexpand(true);
    art_.set_size_request(-1, 104); // the box art keeps its room above the two bars
    artOverlay_.set_child(art_);
    progressView_.setBackgroundColor(color({0, 0, 0}, 128 / 255.0));
    progressView_.set_valign(Gtk::Align::END);
    progressView_.set_overflow(Gtk::Overflow::HIDDEN);
    // The strip lies over the art, whose gesture plays the game; as a target it would swallow
    // double clicks made on it.
    progressView_.set_can_target(false);
    progressText_.set_justify(Gtk::Justification::CENTER);
    progressText_.set_margin(4);
    progressText_.set_ellipsize(Pango::EllipsizeMode::END);
    progressText_.set_lines(2);
    progressText_.add_css_class("vd-tile-title");
    progressView_.append(progressText_);
    progressView_.set_visible(false);
    artOverlay_.add_overlay(progressView_);

    title_.add_css_class("vd-tile-title");
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    genre_.add_css_class("vd-tile-genre");
    genre_.set_xalign(0);
    genre_.set_ellipsize(Pango::EllipsizeMode::END);
    titleBar_.set_margin_start(0);
    title_.set_margin_start(8);
    title_.set_margin_top(4);
    genre_.set_margin_start(8);
    genre_.set_margin_bottom(4);
    titleBar_.append(title_);
    titleBar_.append(genre_);

    actionBar_.set_size_request(-1, actionBarHeight);
    status_.set_margin_start(8);
    miniHelp_.add_css_class("vd-hover-button");
    miniHelp_.set_child(miniHelpImage_);
    miniHelp_.set_valign(Gtk::Align::START);
    miniHelp_.set_hexpand(true);
    miniHelp_.set_halign(Gtk::Align::END);
    miniHelp_.set_margin_end(8);
    // Unlike the status button's handler, this one runs even with no record bound, so onHelp may
    // receive null.
    miniHelp_.signal_clicked().connect([this, onHelp] {
        if (onHelp)
            onHelp(miniHelp_, game());
    });
    status_.signal_clicked().connect([this] {
        if (auto game = this->game(); game && environment_.performDefaultAction)
            environment_.performDefaultAction(game);
    });
    actionBar_.append(status_);
    actionBar_.append(menu_);
    actionBar_.append(miniHelp_);

    rounded_.append(artOverlay_);
    rounded_.append(titleBar_);
    rounded_.append(actionBar_);
    append(rounded_);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovered(true); });
    motion->signal_leave().connect([this] { setHovered(false); });
    add_controller(motion);

    auto doubleClick = Gtk::GestureClick::create();
    doubleClick->signal_pressed().connect([this](int presses, double, double) {
        // The count goes on rising in a quick series, so a triple click still plays only once.
        if (presses == 2)
            if (auto game = this->game(); game && environment_.playGame)
                environment_.playGame(game);
    });
    art_.add_controller(doubleClick);
    // Gives the bars their first colours, before any selection or hover change.
    updateColors();
}

void VDGameCollectionViewItem::setSelected(bool selected)
{
    // The hover flag stays as it was: a tile hovered before being selected looks hovered again
    // once deselected, unless the pointer left meanwhile.
    selected_ = selected;
    updateColors();
}

void VDGameCollectionViewItem::setHovered(bool hovered)
{
    // A selected tile never takes the hover.
    hovered_ = hovered && !selected_;
    updateColors();
}

void VDGameCollectionViewItem::updateColors()
{
    // The appearance is read on each call, so a switch between light and dark shows only after the
    // next one.
    look_ = GameTileState::look(selected_, hovered_, Platform::Appearance::shared().isDark());
    titleBar_.setBackgroundColor(color(look_.titleBar));
    actionBar_.setBackgroundColor(color(look_.actionBar));
    art_.setTintAlpha(look_.tintAlpha);
    if (look_.blackBackground)
        rounded_.add_css_class("vd-tile-idle-dark");
    else
        rounded_.remove_css_class("vd-tile-idle-dark");
}

// The tile may still carry another record's state, so visibility is set both ways, not just
// switched on.
void VDGameCollectionViewItem::refresh(VDGame &game)
{
    art_.setImage(game.badgeImageWithBadge());
    title_.set_text(game.title());
    genre_.set_text(VDGenreTransformer::transformedValue(game.valueForKey("categoryName")).stringValue());
    const bool bar = game.progressBarVisible();
    progressView_.set_visible(bar);
    progressText_.set_text(progressTextForTile(game.progressText()));
    status_.showGame(game);
    // The record must be owned by a shared_ptr, or shared_from_this throws.
    menu_.setGame(game.shared_from_this());
    const bool help = game.helpButtonVisible();
    miniHelp_.set_visible(help);
    if (help) {
        const std::string name = game.helpButtonImage();
        miniHelpImage_.set_paintable(ResourceTextures::named(name));
        const auto [width, height] = ResourceTextures::pointSize(name);
        miniHelp_.set_size_request(width, height);
        // GTK margins cannot be negative, so a position above the bar becomes 0; fractions are
        // dropped.
        miniHelp_.set_margin_top(std::max(0, int(GameTileState::miniHelpButtonY(height))));
    }
}
