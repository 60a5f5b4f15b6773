// The title bar's search field: in the library views it filters the game list as the user
// types; elsewhere it opens the store's search page once typing has paused.

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/MainWindow/VDMainViewRules.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDEndpoints.hpp"

#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <utility>

namespace {

// White while the field holds text, the grey of the empty field otherwise; without its box
// where the view hides the search background.
constexpr const char *kSearchFieldStyle = R"CSS(
        entry.orvelle-search-filled text { color: rgb(255, 255, 255); }
        entry.orvelle-search-empty text { color: rgb(166, 172, 176); }
        entry.orvelle-search.orvelle-search-bare { background: none; border-color: transparent; }
    )CSS";

} // namespace

void VDUIController::connectSearchField()
{
    VDAddStyleSheetOnce(kSearchFieldStyle);
    auto &field = layout_.searchTextField;
    // "changed" comes with each keystroke; "search-changed" would add GTK's own delay.
    field.signal_changed().connect([this] { searchTextChanged(); });
    field.signal_activate().connect([this] { searchActivated(); });
    // Escape in the field empties it, as its clear icon does.
    field.signal_stop_search().connect([this] { clearSearchTextField(); });
    field.add_css_class("orvelle-search-empty");
    // The entry's own clear icon would empty the field as a keystroke does, which leaves a
    // library view for the search results; the clear icon only clears.
    for (auto *child = field.get_first_child(); child; child = child->get_next_sibling()) {
        auto *icon = dynamic_cast<Gtk::Image *>(child);
        if (!icon || icon->get_icon_name() != "edit-clear-symbolic")
            continue;
        auto click = Gtk::GestureClick::create();
        click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        click->signal_pressed().connect([click = click.get()](int, double, double) {
            click->set_state(Gtk::EventSequenceState::CLAIMED);
        });
        click->signal_released().connect([this](int, double, double) { clearSearchTextField(); });
        icon->add_controller(click);
        searchClearIcon_ = icon;
    }
    focusSearchFromKeyboard();
}

void VDUIController::focusSearchFromKeyboard()
{
    // Ctrl+F anywhere in the window; "/" only where it would not be typed into something.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            const auto modifiers = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                            Gdk::ModifierType::SUPER_MASK);
            const bool ctrlF = (keyval == GDK_KEY_f || keyval == GDK_KEY_F) &&
                               modifiers == Gdk::ModifierType::CONTROL_MASK;
            const bool slash = keyval == GDK_KEY_slash && modifiers == Gdk::ModifierType{};
            if (!ctrlF && !slash)
                return false;
            if (slash) {
                auto *focus = window_.get_focus();
                auto &store = storeView_.widget();
                const bool typing = focus && (GTK_IS_EDITABLE(focus->gobj()) || focus == &store ||
                                              focus->is_ancestor(store));
                if (typing)
                    return false;
            }
            return focusSearchField();
        },
        false);
    window_.add_controller(keys);
}

bool VDUIController::focusSearchField()
{
    auto &field = layout_.searchTextField;
    if (!field.get_sensitive() || !layout_.searchBackground.get_visible())
        return false;
    window_.present();
    field.grab_focus();
    field.select_region(0, -1);
    return true;
}

void VDUIController::searchTextChanged()
{
    if (clearingSearch_)
        return;
    auto &field = layout_.searchTextField;
    const std::string text = field.get_text();
    if (!text.empty()) {
        field.remove_css_class("orvelle-search-empty");
        field.add_css_class("orvelle-search-filled");
        initiateSearch();
        return;
    }
    field.remove_css_class("orvelle-search-filled");
    field.add_css_class("orvelle-search-empty");
    if (VDIsLibrarySearchView(currentView_))
        endLibrarySearch();
}

void VDUIController::searchActivated()
{
    initiateSearch();
}

void VDUIController::initiateSearch()
{
    const std::string text = layout_.searchTextField.get_text();
    if (VDIsLibrarySearchView(currentView_)) {
        auto *list = VDGameArrayController::sharedController();
        if (currentView_ != VDMainViewSearchResults)
            listBeforeSearch_ = ListBeforeSearch{currentView_, list ? list->selectedObjects() : ListBeforeSearch::Games{},
                                                 myGamesRowShowing()};
        switchMainView(VDMainViewSearchResults, std::nullopt, std::nullopt);
        if (list) {
            list->setSearchString(text);
            list->rebuildFilterForSearch();
        }
        // The results come from My Games, wherever the sidebar was.
        highlightMyGames();
        return;
    }
    if (VDCharacterCount(text) < 2)
        return;
    switchToWebView();
    searchDebounce_.restart([this] { performStoreSearch(); });
}

void VDUIController::performStoreSearch()
{
    const std::string text = layout_.searchTextField.get_text();
    if (VDCharacterCount(text) < 2)
        return;
    if (const auto url = VDStoreSearchURL(text, VDEndpoints::current()->storeSearch))
        switchMainViewToWebWithURL(*url);
    else
        VDLog(VDLogLevelWarning, "Failed to encode search string: {}", text);
}

void VDUIController::clearSearchTextField()
{
    searchDebounce_.cancel();
    // Emptying the field here keeps the view: not a keystroke.
    clearingSearch_ = true;
    layout_.searchTextField.set_text("");
    clearingSearch_ = false;
    if (VDIsLibrarySearchView(currentView_))
        endLibrarySearch();
}

void VDUIController::endLibrarySearch()
{
    auto *list = VDGameArrayController::sharedController();
    if (list) {
        list->setSearchString(std::nullopt);
        list->rebuildFilter();
    }
    // A sidebar switch empties the field too: its own list is the one shown then.
    auto before = std::exchange(listBeforeSearch_, std::nullopt);
    if (!before || currentView_ != VDMainViewSearchResults)
        return;
    if (before->sidebarRow && sidebar_) {
        // The row's own switch, which also shows it chosen again.
        sidebar_->activate(VDCategorySectionMyGames, *before->sidebarRow);
    } else {
        currentView_ = before->view;
        applySearchFieldLook(currentView_);
        validateMenuItem();
    }
    if (list)
        list->setSelectedObjects(before->selection);
}

std::optional<std::size_t> VDUIController::myGamesRowShowing() const
{
    const auto row = myGamesRowFor(currentView_, currentTag_);
    if (!row || sidebar_->tree().selectedParentIndex() != VDCategorySectionMyGames)
        return std::nullopt;
    const auto &myGames = *sidebar_->tree().parents()[VDCategorySectionMyGames];
    return myGames.selectedChildIndex == *row ? row : std::nullopt;
}
