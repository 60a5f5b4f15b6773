/*
 * Builds the main window's widget tree in the constructor, leaving the title bar and the body as
 * two separate roots for the owner to place. The stack finds its pages by name, so setStoreView
 * and setMyGamesView can replace a page while the rest of the program keeps switching by the same
 * name. The store view is wrapped in a ContentFrameWatch that storePage() hands out; the My Games
 * view goes in unwrapped.
 */
#include "Client/MainWindow/VDMainWindowLayout.hpp"

#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/UI/ContentFrameWatch.hpp"

namespace {

// The search field's caret-color does VDColorCursorTextField's job.
constexpr const char *layoutStyle = R"CSS(
        headerbar.orvelle-titlebar { background: #1f2a36; color: #e6e7e9; min-height: 46px; }
        headerbar.orvelle-titlebar button { color: #e6e7e9; background: none; border: none; box-shadow: none; }
        headerbar.orvelle-titlebar button:hover { background: rgba(255,255,255,0.12); }
        headerbar.orvelle-titlebar button:disabled { color: rgba(230,231,233,0.35); }
        headerbar.orvelle-titlebar separator { background: rgba(230,231,233,0.25); }
        entry.orvelle-search, .orvelle-search entry { background: #2d3a48; color: #a6acb0;
            caret-color: #ffffff; border-radius: 12px; border: 1px solid rgba(230,231,233,0.25); }
        entry.orvelle-search image { color: #a6acb0; }
        entry.orvelle-search text selection { background: #4a7fb5; color: #ffffff; }
        .orvelle-sidebar { background: #24303c; min-width: 180px; }
        .orvelle-placeholder { color: #7d8790; font-size: 18px; }
        headerbar.orvelle-titlebar label.tb-staging-tag { background: #d9822b; color: #ffffff;
            border-radius: 4px; padding: 1px 6px; font-size: 10px; font-weight: bold; }
    )CSS";

} // namespace

VDMainWindowLayout::VDMainWindowLayout()
{
    // The CSS classes added below get their look from this sheet.
    VDAddStyleSheetOnce(layoutStyle);
    titleBarView.add_css_class("orvelle-titlebar");
    webViewBack.set_icon_name("go-previous-symbolic");
    webViewBack.set_tooltip_text("Back");
    webViewForward.set_icon_name("go-next-symbolic");
    webViewForward.set_tooltip_text("Forward");
    homeButton.set_icon_name("go-home-symbolic");
    homeButton.set_tooltip_text("Store home");
    // Back and Forward start greyed out and nothing in this class enables them, so the owner must.
    webViewBack.set_sensitive(false);
    webViewForward.set_sensitive(false);
    navigation.add_css_class("linked");
    navigation.append(webViewBack);
    navigation.append(navButtonsDivider);
    navigation.append(webViewForward);
    titleBarView.pack_start(navigation);
    titleBarView.pack_start(homeButton);
    titleBarView.pack_start(spinnieThingie);
    titlebarZephelTag.set_text(Platform::localizedString("STAGING"));
    titlebarZephelTag.add_css_class("tb-staging-tag");
    titlebarZephelTag.set_valign(Gtk::Align::CENTER);
    titlebarZephelTag.set_visible(false);
    titleBarView.pack_start(titlebarZephelTag);

    searchTextField.add_css_class("orvelle-search");
    // The account toolbar beside it may grow; the field keeps room for a few words.
    searchTextField.set_size_request(searchFieldMinimumWidth, -1);
    // The window opens on the store.
    setSearchPlaceholder(Platform::localizedString("Search Store"));
    searchBackground.append(searchTextField);
    // A header bar places the first widget packed at its end outermost, so the account slot sits
    // at the far edge and the search field inside it. Swapping these two calls swaps their places.
    titleBarView.pack_end(accountSlot);
    titleBarView.pack_end(searchBackground);
    offlineModeLabel.set_text("Offline");
    offlineModeLabel.set_visible(false);
    accountSlot.append(offlineModeLabel);

    sidebarSlot.add_css_class("orvelle-sidebar");
    sidebarSlot.set_size_request(180, -1);
    myGamesPlaceholder.set_text("My Games");
    myGamesPlaceholder.add_css_class("orvelle-placeholder");
    // A stack shows the first page it is given, so this placeholder is visible until the owner
    // selects another page. Adding the store page later does not switch to it.
    mainViewContainer.add(myGamesPlaceholder, myGamesPageName);
    mainViewContainer.set_hexpand(true);
    mainViewContainer.set_vexpand(true);
    // The slot takes the spare height, which keeps the progress panel's place at the bottom of the
    // column.
    sidebarSlot.set_vexpand(true);
    sidebarColumn.append(sidebarSlot);
    sidebarColumn.append(globalProgressSlot);
    body.set_start_child(sidebarColumn);
    body.set_end_child(mainViewContainer);
    // Extra window width goes to the main view, and the divider can't squeeze the sidebar below
    // its minimum width of 180.
    body.set_resize_start_child(false);
    body.set_shrink_start_child(false);
    body.set_position(180);
}

void VDMainWindowLayout::setStoreView(Gtk::Widget &view)
{
    // Page names must be unique within a stack, so the old page leaves before the new one takes
    // its name. storePage_ still points to the old wrapper until it is reassigned below; don't use
    // it in between.
    if (auto *old = mainViewContainer.get_child_by_name(storePageName))
        mainViewContainer.remove(*old);
    view.set_hexpand(true);
    view.set_vexpand(true);
    // The wrapper is managed: the stack owns it once it is added, and storePage_ only borrows it.
    storePage_ = Gtk::make_managed<Platform::ContentFrameWatch>(view);
    mainViewContainer.add(*storePage_, storePageName);
}

void VDMainWindowLayout::setMyGamesView(Gtk::Widget &view)
{
    // Read before the removal: taking out the visible page can make the stack show another one,
    // and the user would be moved off My Games by a mere replacement.
    const bool shown = mainViewContainer.get_visible_child_name() == myGamesPageName;
    if (auto *old = mainViewContainer.get_child_by_name(myGamesPageName))
        mainViewContainer.remove(*old);
    mainViewContainer.add(view, myGamesPageName);
    if (shown)
        mainViewContainer.set_visible_child(myGamesPageName);
}

void VDMainWindowLayout::setSidebarView(Gtk::Widget &view)
{
    // Each removal changes the first child, so it is fetched anew every time; the loop ends with
    // the slot empty and the new view becomes its only child.
    while (auto *child = sidebarSlot.get_first_child())
        sidebarSlot.remove(*child);
    sidebarSlot.append(view);
}

// The property is named by a string, so a misspelling compiles and shows up only as a run-time
// warning. The final nullptr ends the argument list and must stay.
void VDMainWindowLayout::setSearchPlaceholder(const std::string &text)
{
    // GTK 4.8's search entry is no GtkEntry: its hint is a property of its own.
    g_object_set(G_OBJECT(searchTextField.gobj()), "placeholder-text", text.c_str(), nullptr);
}
