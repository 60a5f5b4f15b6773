/*
 * Runs the sheet that links a local game to an account game. Each showing stores the local game,
 * draws fresh candidates and refills the row model, whose positions are indexes into candidates_.
 * The list binds its rows from that vector, and a row's button turns its position back into a
 * candidate, links it and ends the sheet. Closing the sheet forgets the local game.
 */
#include "Client/LibraryViews/Sheets/VDLinkWindowController.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArt.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/LibraryViews/Sheets/VDLinkCandidates.hpp"
#include "Client/LibraryViews/Sheets/VDSheetText.hpp"
#include "Platform/UI/Appearance.hpp"

#include <gdkmm/display.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/picture.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stylecontext.h>

VDLinkWindowController::VDLinkWindowController(Gtk::Window *parent, VDSheetLibrary &library, VDLibraryAlertSink alerts,
                         std::function<std::optional<double>()> rowHeight)
    : parent_(parent), library_(library), alerts_(std::move(alerts)), rowHeight_(std::move(rowHeight)),
      sheet_(parent, sheetText("Link to Cloud Game"))
{
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem> &item) { setUpRow(item); });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem> &item) { bindRow(item); });
    list_.set_factory(factory);
    list_.set_model(Gtk::NoSelection::create(rows_));
    list_.add_css_class("link-candidates");
    // The class names only this list: its rules may sit on the whole display.
    if (auto display = Gdk::Display::get_default())
        Gtk::StyleContext::add_provider_for_display(display, colors_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Loads the first colours directly; the signal then covers later changes.
    updateColors();
    appearanceChanged_ = Platform::Appearance::shared().signalChanged().connect([this] { updateColors(); });
    scroller_.set_child(list_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_size_request(420, -1);
    sheet_.content().append(scroller_);
    sheet_.addCloseButton(sheetText("Close"));
    sheet_.addHelpButton(VDLinkHelpIndex);
}

void VDLinkWindowController::setUpRow(const Glib::RefPtr<Gtk::ListItem> &item)
{
    auto *row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    // The margin is the same spacing that the sheet height adds to every row.
    row->set_margin_bottom(VDLinkCandidates::rowSpacing);
    auto *art = Gtk::make_managed<Gtk::Picture>();
    art->set_can_shrink(true);
    auto *title = Gtk::make_managed<Gtk::Label>();
    title->set_hexpand(true);
    title->set_xalign(0);
    title->add_css_class("link-title");
    auto *link = Gtk::make_managed<Gtk::Button>(sheetText("Link"));
    link->set_valign(Gtk::Align::CENTER);
    // List rows are reused, so the position is read at the click and not stored. The raw pointer
    // avoids a cycle in which the item holds its child and the child's handler holds the item.
    link->signal_clicked().connect([this, item = item.get()] { linkCandidate(item->get_position()); });
    row->append(*art);
    row->append(*title);
    row->append(*link);
    item->set_child(*row);
}

VDLinkWindowController::~VDLinkWindowController()
{
    // The shared appearance object would otherwise go on calling a handler that captures the
    // destroyed controller, and the display would keep its style rules.
    appearanceChanged_.disconnect();
    if (auto display = Gdk::Display::get_default())
        Gtk::StyleContext::remove_provider_for_display(display, colors_);
}

void VDLinkWindowController::updateColors()
{
    // Loading replaces the provider's earlier rules, so repeated changes do not pile up.
    colors_->load_from_data(VDLinkCandidates::css(Platform::Appearance::shared().isDark()));
}

void VDLinkWindowController::bindRow(const Glib::RefPtr<Gtk::ListItem> &item)
{
    const auto position = item->get_position();
    // The model and candidates_ are replaced one after the other, so a position may briefly lie
    // past the end.
    if (position >= candidates_.size())
        return;
    const auto &game = candidates_[position];
    // The casts rely on the order in which setUpRow appends the children: art first, then title.
    // Changing one means changing the other.
    auto *row = dynamic_cast<Gtk::Box *>(item->get_child());
    auto *art = dynamic_cast<Gtk::Picture *>(row->get_first_child());
    auto *title = dynamic_cast<Gtk::Label *>(art->get_next_sibling());
    row->set_size_request(-1, rowPixels_);
    // The art's width is three quarters of its height in whole pixels: 85 gives 63.
    art->set_size_request(rowPixels_ * 3 / 4, rowPixels_);
    art->set_paintable(VDGameArt::boxshotIcon(game));
    title->set_text(game->title());
}

void VDLinkWindowController::showLinkPanelForLocalGame(const VDSheetLibrary::Game &localGame)
{
    VDLog(VDLogLevelInfo, "showLinkPanelForLocalGame");
    localGame_ = localGame;
    candidates_ = VDLinkCandidates::candidates(library_.games());
    // With nothing to link, an alert naming the local game as its icon takes the sheet's place.
    if (candidates_.empty()) {
        VDLibraryAlert alert;
        alert.title = sheetText("An unknown error occurred.");
        alert.iconGame = localGame;
        alert.style = VDLibraryAlert::Warning;
        if (alerts_)
            alerts_(std::move(alert));
        return;
    }
    const double rowHeight = VDLinkCandidates::rowHeight(rowHeight_ ? rowHeight_() : std::nullopt);
    // Must be set before the model is refilled, because bindRow sizes the rows from it. A stored
    // 85.5 gives 85 here and a pitch of 87 in sheetHeight, so the two still agree.
    rowPixels_ = static_cast<int>(rowHeight);
    std::vector<Glib::ustring> titles;
    for (const auto &game : candidates_)
        titles.push_back(game->title());
    // Replaces the whole model in one step; candidates_ must already hold the new games in the
    // same order.
    rows_->splice(0, rows_->get_n_items(), titles);
    // The scroller is kept between showings and would otherwise open where it was last left.
    scroller_.get_vadjustment()->set_value(0);
    const double mainHeight = parent_ ? parent_->get_height() : 0;
    const int height = VDLinkCandidates::sheetHeight(mainHeight, rowHeight, VDLinkCandidates::rowSpacing,
                                                     candidates_.size());
    // Equal minimum and maximum fix the list's height. A sheet height of 562 less 40 leaves 522,
    // exactly six rows of 87.
    scroller_.set_min_content_height(height - VDLinkCandidates::chromeHeight);
    scroller_.set_max_content_height(height - VDLinkCandidates::chromeHeight);
    // The return code is ignored, because linkCandidate has already made the link by then.
    sheet_.begin([this](int) {
        VDLog(VDLogLevelInfo, "onLinkWindowClose");
        localGame_ = nullptr;
    });
}

void VDLinkWindowController::linkCandidate(std::size_t index)
{
    // Also drops clicks that arrive after the sheet has closed, when localGame_ is null.
    if (index >= candidates_.size() || !localGame_)
        return;
    // The link comes before the end of the sheet, whose callback clears localGame_.
    library_.linkLocalGame(localGame_, candidates_[index]);
    sheet_.end(VDSheetWindow::confirmed);
}
