/*
 * Builds the account row once, then changes its titles, picture, visibility and sensitivity as the
 * user manager, the cart notification and the network report. Two flags decide what shows:
 * signedIn_, set by updateDisplayName and cleared by showSignedOutLook, and offline_. The update
 * methods go on storing texts while offline_ is true but leave their widgets hidden, so
 * clientWentOnline can bring the row back from signedIn_ and the cart's title. Wording comes from
 * VDAccountToolbarTexts and placement from root_. Work that finishes later checks alive_ before it
 * touches the toolbar.
 */
#include "Client/MainWindow/VDAccountToolbar.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/LibraryViews/Controls/BoxshotTextures.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"
#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"
#include "Client/MainWindow/VDClientBridge.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDStorePageScripts.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/ImageDownloader.hpp"
#include "Platform/UI/ResourceImages.hpp"

#include <gtkmm/window.h>

namespace {

// The tb-dark rules for the panels carry one more class than the light ones, so they win whenever
// updatePanelColors has put that class on the popover. The vd-hover-button rules outrank the
// general button look in the same way and take away its background, padding and round corners.
constexpr const char *toolbarStyle = R"CSS(
        .tb-account button, .tb-account menubutton > button { color: #ffffff; background: #2d3a48;
            border-radius: 13px; padding: 2px 10px; min-height: 22px; margin: 0; border: none;
            box-shadow: none; }
        .tb-account button:hover, .tb-account menubutton > button:hover { background: #3a4a5b; }
        .tb-account button:checked { background: #00a8b8; }
        .tb-account button:disabled label { color: #a8a8a8; }
        .tb-account button.vd-hover-button, .tb-account button.vd-hover-button:hover {
            background: none; padding: 0; border-radius: 0; min-height: 26px; }
        popover.tb-sale > contents, popover.tb-sale > arrow { background: #979ea6; color: #ffffff; }
        .tb-sale-text { font-size: 13px; padding: 4px 8px; }
        popover.tb-panel > contents { background: #dcddde; color: #2b2e33; padding: 0; }
        popover.tb-panel > arrow { background: #ebeced; }
        popover.tb-panel.tb-dark > arrow { background: #202d3b; }
        popover.tb-panel .tb-middle { background: #ebeced; padding: 10px; }
        popover.tb-panel.tb-dark > contents { background: #283645; color: #c9cacb; }
        popover.tb-panel.tb-dark .tb-middle { background: #202d3b; }
        popover.tb-panel.tb-dark label { color: #c9cacb; }
        popover.tb-panel label.tb-panel-title { font-weight: bold; font-size: 15px; }
        popover.tb-panel button.tb-info { color: #468c00; background: none; border: none; }
    )CSS";

} // namespace

// The buttons are declared ahead of root_ in the class, so they already exist when root_ parents
// them and still exist when root_ lets them go at destruction. The body leaves the signed-out look
// in place until the user manager reports a name.
VDAccountToolbar::VDAccountToolbar(Actions actions)
    : actions_(std::move(actions)),
      root_(VDAccountToolbarBox::Children{&cartBtn, &wishlistBtn, &rewardsBtn, &walletBtn, &loginAvatar,
                                          &loginNameBtn, &signedOutBtn, &offlineModeBtn})
{
    VDAddStyleSheetOnce(toolbarStyle);
    root_.add_css_class("tb-account");
    root_.set_valign(Gtk::Align::CENTER);

    // The wishlist, rewards and wallet buttons make one bar: only the first has a round end,
    // and the avatar covers the wallet's right end.
    prepareButton(cartBtn, "tb_button_cart_leftcap", "tb_button_simple_rightcap", 34, 9, "0");
    prepareButton(wishlistBtn, "tb_button_wishlist_leftcap", "", 34, 9, Platform::localizedString("Wishlist"));
    prepareButton(rewardsBtn, "tb_button_rewards_leftcap", "", 34, 9, Platform::localizedString("Points"));
    // The right pad is 26 where the neighbours have 9: the avatar laps over this end, and the
    // wider pad keeps the title clear of it.
    prepareButton(walletBtn, "tb_button_wallet_leftcap", "", 34, 26, Platform::localizedString("Wallet"));
    prepareButton(signedOutBtn, "tb_button_signin_leftcap", "tb_button_simple_rightcap", 34, 9,
                  Platform::localizedString("Sign In or Sign Up"));
    prepareButton(offlineModeBtn, "tb_button_offline_leftcap", "tb_button_simple_rightcap", 34, 9,
                  Platform::localizedString("Offline"));
    rewardsBtn.setToggles(true);
    walletBtn.setToggles(true);
    cartBtn.set_tooltip_text(Platform::localizedString("Cart"));
    wishlistBtn.set_tooltip_text(Platform::localizedString("Wishlist"));
    rewardsBtn.set_tooltip_text(Platform::localizedString("Points"));
    walletBtn.set_tooltip_text(Platform::localizedString("Wallet"));

    loginAvatar.setImage(ResourceTextures::named("tb_avatar_missing"));
    loginAvatar.setDrawScaled(true);
    // The container takes a requested size ahead of a measured one, so this request makes the
    // avatar count as 28 wide whatever the size of its picture.
    loginAvatar.set_size_request(28, 28);

    // The name's face: a flat middle and a round right end; the avatar covers the left edge.
    loginNameBtn.setImageName("tb_button_user_0");
    loginNameBtn.setRightCapWithName("tb_button_user_rightcap");
    loginNameBtn.setLeftTextPad(25);
    loginNameBtn.setRightTextPad(20);
    loginNameBtn.setTitleColor(Gdk::RGBA(1, 1, 1, 1));
    loginNameBtn.setDimmedColor(Gdk::RGBA(0.66, 0.66, 0.66, 1));
    loginNameBtn.add_css_class("tb-name");
    loginNameBtn.setTitle(Platform::localizedString("Sign In or Sign Up"));
    if (actions_.accountMenu)
        loginMenu.set_menu_model(actions_.accountMenu);
    // A popover given its parent by hand is not released by a container, so the destructor has to
    // unparent it, as it does the other three.
    loginMenu.set_parent(loginNameBtn);
    loginMenu.set_position(Gtk::PositionType::BOTTOM);
    loginNameBtn.signal_clicked().connect([this] {
        if (loginMenu.get_menu_model())
            loginMenu.popup();
    });

    offlineModeBtn.set_tooltip_text(Platform::localizedString("Offline"));

    wishlistPopover.set_parent(wishlistBtn);
    wishlistPopover.set_position(Gtk::PositionType::BOTTOM);
    // Without autohide a click elsewhere leaves the notice up; it goes with closeWishlistSale or
    // when the signed-out look comes back.
    wishlistPopover.set_autohide(false);
    wishlistPopover.add_css_class("tb-sale");
    wishlistText.add_css_class("tb-sale-text");
    wishlistPopover.set_child(wishlistText);
    // buildPanel puts in the title and the text. The points and the bar are then inserted after
    // the title and the button is appended, which gives title, points, bar, text, button from top
    // to bottom.
    buildPanel(rewardsPopover, rewardsBtn, walletBtn, rewardsContent_, rewardsTitle, rewardsText);
    rewardsTitle.set_text(Platform::localizedString("Rewards"));
    rewardsContent_.insert_child_after(rewardsPoints, rewardsTitle);
    rewardsProgressView.setBackground(ResourceTextures::named("tb_rewards_progress_back"));
    rewardsProgressView.setFill(ResourceTextures::named("tb_rewards_progress_mid"));
    rewardsProgressView.set_size_request(-1, 8);
    rewardsContent_.insert_child_after(rewardsProgressView, rewardsPoints);
    rewardsInfoButton_.set_label(Platform::localizedString("Learn More"));
    rewardsInfoButton_.add_css_class("tb-info");
    rewardsContent_.append(rewardsInfoButton_);
    buildPanel(walletPopover, walletBtn, rewardsBtn, walletContent_, walletTitle, walletText);
    walletTitle.set_text(Platform::localizedString("Wallet"));
    walletInfoButton_.set_label(Platform::localizedString("Learn More"));
    walletInfoButton_.add_css_class("tb-info");
    walletContent_.append(walletInfoButton_);
    for (auto *info : {&rewardsInfoButton_, &walletInfoButton_})
        info->signal_clicked().connect([this] {
            // Turning a toggle off closes its panel through the handler set in buildPanel, so no
            // panel is left open when the account action runs.
            rewardsBtn.set_active(false);
            walletBtn.set_active(false);
            if (actions_.onAccount)
                actions_.onAccount();
        });

    cartBtn.signal_clicked().connect([this] {
        // The endpoint is read at the click, not when the toolbar is built, so the script gets the
        // cart address current at that moment.
        if (actions_.evaluateStoreScript)
            actions_.evaluateStoreScript(VDCartWindowScript(VDEndpoints::current()->cart));
    });
    wishlistBtn.signal_clicked().connect([this] {
        if (actions_.onWishlist)
            actions_.onWishlist();
    });
    signedOutBtn.signal_clicked().connect([this] {
        if (actions_.onLogin)
            actions_.onLogin();
    });
    offlineModeBtn.signal_clicked().connect([this] { onButtonOfflineMode(); });

    // The main window comes forward when one of the popovers shows.
    for (auto *popover : {&wishlistPopover, &rewardsPopover, &walletPopover})
        popover->signal_show().connect([this] { bringWindowForward(); });

    cartBtn.set_visible(false);
    offlineModeBtn.set_visible(false);
    // offline_ is still false here, so this shows the sign-in button and hides what needs a user.
    showSignedOutLook(Platform::ResourceImages::load("tb_avatar_missing"));

    auto &centre = Platform::NotificationCenter::defaultCenter();
    observers_.emplace_back(
        centre,
        centre.addObserver(VDClientBridgeCartButtonNotification, [this](const Platform::Notification &note) {
            // any_cast on a pointer gives null instead of throwing when the notification holds no
            // string; the count is then passed on as missing.
            const auto *text = std::any_cast<std::string>(&note.object);
            updateCart(text ? std::optional(*text) : std::nullopt);
        }));
}

// The flag is cleared first, so a callback that runs during the teardown finds it false and stays
// away. The popovers must be unparented before their buttons are destroyed, or the buttons would
// go with children still attached.
VDAccountToolbar::~VDAccountToolbar()
{
    *alive_ = false;
    // The window may outlive the toolbar: leave the title bar first.
    if (auto *slot = dynamic_cast<Gtk::Box *>(root_.get_parent()))
        slot->remove(root_);
    else if (root_.get_parent())
        root_.unparent();
    loginMenu.unparent();
    wishlistPopover.unparent();
    rewardsPopover.unparent();
    walletPopover.unparent();
}

// The first character of both cap names is read, so an end without a cap needs an empty string,
// not null.
void VDAccountToolbar::prepareButton(VDPaddedCappedHoverButton &button, const char *leftCap, const char *rightCap,
                                     double leftPad, double rightPad, const std::string &title)
{
    button.setImageName("tb_button_simple_0");
    if (*leftCap)
        button.setLeftCapWithName(leftCap);
    if (*rightCap)
        button.setRightCapWithName(rightCap);
    button.setLeftTextPad(leftPad);
    button.setRightTextPad(rightPad);
    button.setTitleColor(Gdk::RGBA(1, 1, 1, 1));
    button.setDimmedColor(Gdk::RGBA(0.66, 0.66, 0.66, 1));
    button.setTitle(title);
}

// The toggle button drives the panel: its toggled signal pops the panel up or down, and the
// panel's closed signal switches the button off in turn. The circle ends there, since switching
// off a button that is already off changes nothing. The handlers keep references to popover,
// toggle and other, so these must live as long as the connections; the toolbar passes its own
// members.
void VDAccountToolbar::buildPanel(Gtk::Popover &popover, VDPaddedCappedHoverButton &toggle,
                                  VDPaddedCappedHoverButton &other,
                                  Gtk::Box &content, Gtk::Label &title, Gtk::Label &text)
{
    // The class's CSS colours the whole popover, arrow included: VDPopoverContentView's and
    // VDPopoverBackgroundView's job.
    popover.add_css_class("tb-panel");
    popover.set_parent(toggle);
    popover.set_position(Gtk::PositionType::BOTTOM);
    content.add_css_class("tb-middle");
    content.set_size_request(280, -1);
    title.add_css_class("tb-panel-title");
    title.set_xalign(0);
    text.set_wrap(true);
    text.set_max_width_chars(36);
    text.set_xalign(0);
    content.append(title);
    content.append(text);
    popover.set_child(content);
    toggle.signal_toggled().connect([this, &popover, &toggle, &other] {
        if (!toggle.get_active()) {
            popover.popdown();
            return;
        }
        // One panel at a time.
        other.set_active(false);
        // The colours are settled before the panel pops up, so it appears at once in the
        // appearance now in force. By this point the other button's handler has already closed its
        // own panel.
        updatePanelColors();
        popover.popup();
    });
    // Closing the panel (a click outside) turns its button off.
    popover.signal_closed().connect([&toggle] { toggle.set_active(false); });
}

// An unchanged title is skipped, so a repeated report causes no new layout of a button that sizes
// itself to its title.
void VDAccountToolbar::setTitle(VDPaddedCappedHoverButton &button, const std::string &title)
{
    if (button.title() != title)
        button.setTitle(title);
}

void VDAccountToolbar::setTitle(Gtk::Label &label, const std::string &title)
{
    // raw() compares the UTF-8 bytes, so every difference in the text counts.
    if (label.get_text().raw() != title)
        label.set_text(title);
}

// Turns the row to its signed-in look, but only when the name can be decoded. A missing or
// unreadable name is stored and leaves the look as it was; going back to signed out is the work of
// showSignedOutLook. That method also resets the stored name, otherwise the same user signing in
// again would be taken for a repeat and skipped here.
void VDAccountToolbar::updateDisplayName(const std::optional<std::string> &name64)
{
    if (name64 == userName64_)
        return;
    userName64_ = name64;
    const auto name = name64 ? VDAccountToolbarTexts::displayName(*name64) : std::nullopt;
    if (!name)
        return;
    signedIn_ = true;
    root_.setSignedIn(true);
    loginNameBtn.setTitle(*name);
    loginNameBtn.set_sensitive(true);
    // While offline the name is set but stays hidden; clientWentOnline shows it later because
    // signedIn_ is now true.
    loginNameBtn.set_visible(!offline_);
    signedOutBtn.set_sensitive(false);
    signedOutBtn.set_visible(false);
}

// A missing address shows the avatar with the picture it already has. A new one is stored before
// the request goes out, because late answers are checked against the stored value.
void VDAccountToolbar::updateDisplayAvatar(const std::optional<std::string> &avatarURL)
{
    if (avatarURL == userAvatarURL_)
        return;
    userAvatarURL_ = avatarURL;
    loginAvatar.set_visible(!offline_);
    if (!avatarURL)
        return;
    // The picture comes through the picture downloader (checked off the main thread, held to
    // the picture bounds) and is decoded on the box-art worker; one refused or failing shows
    // the placeholder.
    auto weak = std::weak_ptr<bool>(alive_);
    const auto url = *avatarURL;
    // Drops answers for an older address. If picture A is asked for and then B, userAvatarURL_
    // holds B when A arrives, so A fails the test and cannot replace B. The alive check stands
    // first because the field may not be read once the toolbar is gone.
    const auto current = [this, weak, url] {
        const auto alive = weak.lock();
        return alive && *alive && userAvatarURL_ == url;
    };
    const auto placeholder = [this] { loginAvatar.setImage(ResourceTextures::named("tb_avatar_missing")); };
    Platform::ImageDownloader::defaultInstance().downloadImage(
        Platform::HttpRequest(Platform::HttpMethod::Get, url), "account-avatar",
        [this, current, placeholder](const Platform::HttpRequest &, const Platform::HttpResponse *,
                                     const Platform::ImageRef &image) {
            if (!current())
                return;
            if (!image)
                return placeholder();
            // Decoding is a second wait in which the user may change or sign out, so its callback
            // asks current() again.
            BoxshotTextures::shared().ask(image, 1, [this, current, placeholder](const Glib::RefPtr<Gdk::Texture> &texture) {
                if (!current())
                    return;
                if (texture)
                    loginAvatar.setImage(texture);
                else
                    placeholder();
            });
        },
        [current, placeholder](const Platform::HttpRequest &, const Platform::HttpResponse *, const Platform::Error &) {
            if (current())
                placeholder();
        });
}

// A missing count gives an empty title, not a zero. The button is made sensitive here because the
// signed-out look left it greyed.
void VDAccountToolbar::updateWishlist(const std::optional<std::string> &items)
{
    wishlistBtn.set_sensitive(true);
    wishlistBtn.set_visible(!offline_);
    setTitle(wishlistBtn, items.value_or(""));
}

// The points line and the progress are optional. An absent one hides its widget and also clears it
// to an empty text or 0, so nothing of the previous report remains. The title and message go
// through setTitle and are touched only on a change.
void VDAccountToolbar::updateRewards(std::int64_t points, std::int64_t pointSetting)
{
    const auto texts = VDAccountToolbarTexts::rewards(points, pointSetting);
    rewardsBtn.set_sensitive(true);
    rewardsBtn.set_visible(!offline_);
    setTitle(rewardsBtn, texts.buttonTitle);
    rewardsPoints.set_visible(texts.pointsLine.has_value());
    rewardsProgressView.set_visible(texts.progress.has_value());
    rewardsPoints.set_text(texts.pointsLine.value_or(""));
    rewardsProgressView.setPercentComplete(texts.progress.value_or(0));
    rewardsProgressView.queue_draw();
    setTitle(rewardsText, texts.message);
}

// The balance is written even while offline; only the button's visibility waits for the network.
void VDAccountToolbar::updateWallet(double balance)
{
    const auto texts = VDAccountToolbarTexts::wallet(balance);
    walletBtn.set_sensitive(true);
    walletBtn.set_visible(!offline_);
    setTitle(walletBtn, texts.buttonTitle);
    setTitle(walletText, texts.message);
}

void VDAccountToolbar::adjustAndRecapLoginButtons()
{
    // The container places the buttons at its next allocation.
    root_.queue_resize();
}

// Forgetting the name and the picture address does two things: the next sign-in counts as a change
// even for the same user, and a picture still on its way fails its current() test instead of
// landing on the guest look.
void VDAccountToolbar::showSignedOutLook(const Platform::ResourceImage &guestAvatar)
{
    signedIn_ = false;
    root_.setSignedIn(false);
    userName64_.reset();
    userAvatarURL_.reset();
    loginNameBtn.setTitle(Platform::localizedString("Sign In or Sign Up"));
    loginNameBtn.set_sensitive(false);
    loginNameBtn.set_visible(false);
    loginAvatar.setImage(guestAvatar.texture);
    loginAvatar.set_visible(false);
    wishlistBtn.setTitle(Platform::localizedString("Wishlist"));
    rewardsBtn.setTitle(Platform::localizedString("Points"));
    walletBtn.setTitle(Platform::localizedString("Wallet"));
    for (Gtk::Widget *button : std::initializer_list<Gtk::Widget *>{&wishlistBtn, &rewardsBtn, &walletBtn}) {
        button->set_sensitive(false);
        button->set_visible(false);
    }
    // Hiding a toggle does not switch it off; left on, it would come back pressed at the next
    // sign-in.
    rewardsBtn.set_active(false);
    walletBtn.set_active(false);
    wishlistPopover.popdown();
    loginMenu.popdown();
    signedOutBtn.set_sensitive(true);
    signedOutBtn.set_visible(!offline_);
}

// Called on another thread, it posts itself to the main queue, since GTK widgets belong to the
// main thread. The weak copy of alive_ drops the call if the toolbar has gone by then. Titles and
// signedIn_ are left alone for clientWentOnline to use.
void VDAccountToolbar::clientWentOffline()
{
    // Reachability tells the thread that noticed.
    if (!Platform::MainQueue::isMainThread()) {
        Platform::MainQueue::async([this, weak = std::weak_ptr<bool>(alive_)] {
            if (auto alive = weak.lock(); alive && *alive)
                clientWentOffline();
        });
        return;
    }
    offline_ = true;
    for (Gtk::Widget *widget : std::initializer_list<Gtk::Widget *>{
             &cartBtn, &wishlistBtn, &rewardsBtn, &walletBtn, &loginAvatar, &loginNameBtn, &signedOutBtn})
        widget->set_visible(false);
    rewardsBtn.set_active(false);
    walletBtn.set_active(false);
    showOfflineModeButton();
}

// signedIn_ picks between the user's widgets and the sign-in button. The cart and sign-in buttons
// get their sensitivity back because showOfflineModeButton greyed them; the wishlist, rewards and
// wallet buttons keep what their last update or the signed-out look gave them.
void VDAccountToolbar::clientWentOnline()
{
    if (!Platform::MainQueue::isMainThread()) {
        Platform::MainQueue::async([this, weak = std::weak_ptr<bool>(alive_)] {
            if (auto alive = weak.lock(); alive && *alive)
                clientWentOnline();
        });
        return;
    }
    offline_ = false;
    cartBtn.set_sensitive(true);
    signedOutBtn.set_sensitive(!signedIn_);
    if (signedIn_) {
        // No separate count is kept, so the button's own title goes through cartCount again to
        // decide whether there is a cart to show.
        cartBtn.set_visible(VDAccountToolbarTexts::cartCount(cartBtn.title()).has_value());
        for (Gtk::Widget *widget : std::initializer_list<Gtk::Widget *>{&wishlistBtn, &rewardsBtn, &walletBtn,
                                                                        &loginAvatar, &loginNameBtn})
            widget->set_visible(true);
    } else {
        signedOutBtn.set_visible(true);
    }
    offlineModeBtn.set_visible(false);
}

// Greys the online buttons without hiding them. clientWentOffline does the hiding before it calls
// this, so only a direct call leaves the sign-in button on view.
void VDAccountToolbar::showOfflineModeButton()
{
    // After an offline launch the signed-out look stays, greyed: nothing online answers it.
    offline_ = true;
    signedOutBtn.set_sensitive(false);
    cartBtn.set_sensitive(false);
    offlineModeBtn.set_sensitive(true);
    offlineModeBtn.set_visible(true);
}

// A notice for a hidden button is dropped, not kept for later, because the popover hangs on that
// button.
void VDAccountToolbar::showWishlistSale(const std::string &message)
{
    if (!wishlistBtn.get_visible())
        return;
    wishlistText.set_text(message);
    wishlistPopover.popup();
}

void VDAccountToolbar::closeWishlistSale()
{
    wishlistPopover.popdown();
}

// The title is set even when the button stays hidden, since clientWentOnline reads the count back
// from it. A count that cartCount turns down becomes "0".
void VDAccountToolbar::updateCart(const std::optional<std::string> &count)
{
    const auto shown = VDAccountToolbarTexts::cartCount(count);
    setTitle(cartBtn, shown.value_or("0"));
    cartBtn.set_visible(shown.has_value() && !offline_);
}

void VDAccountToolbar::setNarrow(bool narrow)
{
    narrow_ = narrow;
    for (auto *button : {&cartBtn, &wishlistBtn, &rewardsBtn, &walletBtn})
        button->setHideTitle(narrow);
}

// The rule gets the present state as well as the width. An empty answer means the titles stay as
// they are, and setNarrow is not called.
void VDAccountToolbar::headerWidthChanged(int width)
{
    if (const auto hidden = VDAccountToolbarLayout::titlesHiddenAfterResize(narrow_, width))
        setNarrow(*hidden);
}

// The class is removed as well as added, so a panel opened after a change from dark to light loses
// its dark colours.
void VDAccountToolbar::updatePanelColors()
{
    const bool dark = Platform::Appearance::shared().isDark();
    for (auto *popover : {&rewardsPopover, &walletPopover}) {
        if (dark)
            popover->add_css_class("tb-dark");
        else
            popover->remove_css_class("tb-dark");
    }
}

// Outside a window the cast gives null and nothing happens.
void VDAccountToolbar::bringWindowForward()
{
    if (auto *window = dynamic_cast<Gtk::Window *>(root_.get_root()))
        window->present();
}

void VDAccountToolbar::setWindowIsMain(bool main)
{
    loginAvatar.set_opacity(main ? 1.0 : 0.5);
}

// The answer comes through a callback, so alive_ is tested before actions_ is read. Only 1001
// relaunches, and only if the window supplied that action; after any other answer the toolbar does
// nothing.
void VDAccountToolbar::onButtonOfflineMode()
{
    // The message says whether the app comes back by itself; either way it may relaunch.
    const bool lostSinceLaunch = VDNetworkOnlineAllowed.load();
    auto weak = std::weak_ptr<bool>(alive_);
    Extensions::showWithTitle(
        VDAlertThisAppIsCurrentlyInOfflineMode,
        lostSinceLaunch ? VDAlertOrvelleWillReturnToOnlineModeWhenYour : VDAlertToReconnectToStore,
        Platform::localizedString("Stay Offline", "VDAlerts"),
        Platform::localizedString("Relaunch", "VDAlerts"), {}, {}, Extensions::VDAlertStyleInformational,
        [this, weak](std::int64_t answer) {
            if (auto alive = weak.lock(); alive && *alive && answer == 1001 && actions_.relaunch)
                actions_.relaunch();
        });
}
