/*
 * Answers what the main menu should show from one VDMenuState snapshot, storing nothing between
 * calls. Enabling passes a gate common to all tags before the tag's own rule, while check marks
 * and the full-screen title read the snapshot directly. Whether an item is listed at all is a
 * separate question, settled by tag and language.
 */
#include "Client/MainWindow/VDMenuValidation.hpp"

#include "Platform/Core/StringsTable.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

bool VDIsRowHeightTag(int tag)
{
    return std::find(std::begin(VDMenuTag::RowHeights), std::end(VDMenuTag::RowHeights), tag) !=
           std::end(VDMenuTag::RowHeights);
}

bool VDMenuItemEnabled(int tag, const VDMenuState &state)
{
    // Comes before the switch so that it covers every tag, even Always: an unfinished launch or an
    // attached sheet disables them all.
    if (!state.launchChainComplete || state.sheetAttached)
        return false;
    switch (tag) {
    case VDMenuTag::SignedInAccount:
    case VDMenuTag::SignedInLists:
    case VDMenuTag::SignedInOrders:
        return state.online && state.signedIn;
    case VDMenuTag::ReloadStorePage:
        return state.currentView == 0;
    case VDMenuTag::SignIn:
        // Signed in, the account's own items take its place.
        return state.online && !state.signedIn;
    case VDMenuTag::StoreApp:
    case VDMenuTag::Help:
    case VDMenuTag::Support:
    case VDMenuTag::ImproveTranslation:
    case VDMenuTag::Feedback:
        return state.online;
    case VDMenuTag::MyGamesItem:
        return state.windowKey &&
               (state.currentView == 1 || state.currentView == 3 || state.currentView == 4);
    case VDMenuTag::CheckForUpdates:
        return state.online && !state.criticalActivity;
    case VDMenuTag::CloudOrKeyOnly:
        return VDValidateCloudOrKeyOnly(state);
    case VDMenuTag::HiddenOrIncompatible:
        return VDValidateHiddenOrIncompatible(state);
    // Tags without a rule of their own land here, such as FullScreen and the row heights, and so
    // would a new tag left out of the switch.
    default:
        return true;
    }
}

bool VDMenuItemChecked(int tag, const VDMenuState &state)
{
    if (tag == VDMenuTag::MainWindowItem)
        return state.windowVisible;
    if (VDIsRowHeightTag(tag))
        return tag == state.rowHeight || (tag == 85 && state.rowHeight == 0);
    return false;
}

std::string VDFullScreenTitle(const VDMenuState &state)
{
    return Platform::localizedString(state.fullScreen ? "Exit Full Screen" : "Enter Full Screen");
}

bool VDValidateCloudOrKeyOnly(const VDMenuState &state)
{
    return state.windowKey && state.currentView == 1 && state.online && state.signedIn;
}

bool VDValidateHiddenOrIncompatible(const VDMenuState &state)
{
    // Unlike the cloud/key-only rule, this one also holds offline or signed out.
    return state.windowKey && state.currentView == 1;
}

bool VDMenuTagListed(int tag, const std::vector<std::string> &languages)
{
    if (tag == VDMenuTag::StoreApp || tag == VDMenuTag::Forum)
        return false;
    if (tag != VDMenuTag::ImproveTranslation)
        return true;
    if (languages.empty())
        return false;
    // Only the first language counts, by prefix: "de_AT" lists the item, but "en" followed by "de"
    // does not.
    const std::string &first = languages.front();
    for (const char *prefix : {"de", "fr", "it", "es"})
        if (first.rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::string VDListSwitchActionName(const std::string &defaultsKey)
{
    std::string name;
    for (char c : defaultsKey) {
        // Every capital but a leading one gets a hyphen, so "ShowCPU" would give "show-c-p-u". The
        // casts matter because isupper and tolower are undefined for negative char values.
        if (std::isupper(static_cast<unsigned char>(c)) && !name.empty())
            name += '-';
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}
