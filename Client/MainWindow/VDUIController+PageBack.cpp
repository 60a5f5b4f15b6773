// Preferences and Help are pages of the main window that a person visits on the way: Close
// Window there goes back to the page they came from instead of closing the window (the
// user's Quit).

#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/MainWindow/VDUIController.hpp"

#include <cctype>
#include <utility>

namespace {

// An address as the sidebar keeps its rows': lower case, without the closing slash.
std::string comparable(std::string url)
{
    for (char &c : url)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace

bool VDUIController::isHelpPage(const std::optional<std::string> &url) const
{
    const auto *help = sidebar_ ? sidebar_->tree().catChildStoreHelp.get() : nullptr;
    return help && help->URL && url && comparable(*url) == comparable(*help->URL);
}

bool VDUIController::showingVisitedPage() const
{
    return currentView_ == VDMainViewPreferences ||
           (currentView_ == VDMainViewStore && isHelpPage(storeView_.url()));
}

void VDUIController::notePageLeft(int view, const std::optional<std::string> &url)
{
    const bool visiting = view == VDMainViewPreferences || (view == VDMainViewStore && isHelpPage(url));
    if (!visiting || showingVisitedPage())
        return;
    auto *list = VDGameArrayController::sharedController();
    const bool store = currentView_ == VDMainViewStore;
    pageBeforeVisit_ = PageBeforeVisit{currentView_, currentTag_, list && !store ? list->categoryName() : std::nullopt,
                                       store ? std::optional(storeView_.url()) : std::nullopt, sidebarSpot_,
                                       keyboardRowBeforeVisit_};
}

void VDUIController::visitFromMenu(const std::function<void()> &show)
{
    keyboardRowBeforeVisit_ = sidebar_ ? sidebar_->keyboardRow() : std::nullopt;
    show();
    keyboardRowBeforeVisit_.reset();
}

void VDUIController::noteSidebarSpot()
{
    if (!sidebar_ || showingVisitedPage())
        return;
    const auto &tree = sidebar_->tree();
    const auto parent = tree.selectedParentIndex();
    if (parent && *parent < tree.parents().size())
        sidebarSpot_ = std::pair(*parent, static_cast<std::size_t>(tree.parents()[*parent]->selectedChildIndex));
}

void VDUIController::leaveVisitedPage()
{
    const auto before = std::exchange(pageBeforeVisit_, std::nullopt);
    goBackTo(before);
    // The keyboard goes back to the sidebar row it was on, not only to the chosen one.
    if (sidebar_ && before && before->keyboardRow)
        sidebar_->returnKeyboardTo(*before->keyboardRow);
}

void VDUIController::goBackTo(const std::optional<PageBeforeVisit> &before)
{
    if (!before || before->view == VDMainViewNone) {
        // Nowhere to go back to: the page closes onto My Games.
        if (sidebar_)
            sidebar_->activate(VDCategorySectionMyGames, std::nullopt);
        return;
    }
    if (before->view == VDMainViewStore) {
        // The store view still holds the page when only Preferences covered it.
        if (before->storeURL && *before->storeURL != storeView_.url())
            switchMainViewToWebWithURL(before->storeURL);
        else
            switchToWebView();
        // The sidebar shows the row it showed with the page (a product page has none of its own).
        const auto &parents = sidebar_ ? sidebar_->tree().parents() : std::vector<std::shared_ptr<VDCategory>>{};
        if (const auto spot = before->sidebarSpot; spot && spot->first < parents.size() &&
                                                   spot->second < parents[spot->first]->children.size())
            if (const auto &rowURL = parents[spot->first]->children[spot->second]->URL)
                sidebar_->updateWithURL(*rowURL, std::nullopt);
        return;
    }
    // A list of My Games: through its sidebar row when it has one, so the row shows chosen.
    if (const auto row = myGamesRowFor(before->view, before->tag)) {
        sidebar_->activate(VDCategorySectionMyGames, *row);
        return;
    }
    switchMainView(before->view, std::nullopt, before->tag, before->categoryName, std::nullopt);
    highlightMyGames();
}
