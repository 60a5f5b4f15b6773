// The title bar's search field: in the library views it filters the game list as the user
// types; elsewhere it opens the store's search page once typing has paused.

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"
#include "Client/MainWindow/VDMainViewRules.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDEndpoints.hpp"

namespace {

// White while the field holds text, the grey of the empty field otherwise.
constexpr const char *kSearchFieldStyle = R"CSS(
        .orvelle-search-filled text { color: rgb(255, 255, 255); }
        .orvelle-search-empty text { color: rgb(166, 172, 176); }
    )CSS";

} // namespace

void VDUIController::connectSearchField()
{
    VDAddStyleSheetOnce(kSearchFieldStyle);
    auto &field = layout_.searchTextField;
    // "changed" comes with each keystroke; "search-changed" would add GTK's own delay.
    field.signal_changed().connect([this] { searchTextChanged(); });
    field.signal_activate().connect([this] { searchActivated(); });
    field.add_css_class("orvelle-search-empty");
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
    if (VDIsLibrarySearchView(currentView_)) {
        switchMainView(VDMainViewSearchResults, std::nullopt, std::nullopt);
        if (auto *list = VDGameArrayController::sharedController()) {
            list->setSearchString(std::nullopt);
            list->rebuildFilter();
        }
    }
}

void VDUIController::searchActivated()
{
    initiateSearch();
}

void VDUIController::initiateSearch()
{
    const std::string text = layout_.searchTextField.get_text();
    if (VDIsLibrarySearchView(currentView_)) {
        switchMainView(VDMainViewSearchResults, std::nullopt, std::nullopt);
        if (auto *list = VDGameArrayController::sharedController()) {
            list->setSearchString(text);
            list->rebuildFilterForSearch();
        }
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
    if (VDIsLibrarySearchView(currentView_)) {
        if (auto *list = VDGameArrayController::sharedController()) {
            list->setSearchString(std::nullopt);
            list->rebuildFilter();
        }
    }
}
