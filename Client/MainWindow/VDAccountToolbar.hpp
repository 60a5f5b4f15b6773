#pragma once
// The account toolbar at the end of the main window's title bar: the cart; for a signed-in
// user the wishlist, rewards and wallet buttons (the last two open panels), the avatar and
// the name with the account menu; the sign-in button for nobody; only the offline button
// while the network is lost. It is the user manager's display. Main thread only.

#include "Client/LibraryViews/Controls/VDPaddedCappedHoverButton.hpp"
#include "Client/LibraryViews/Controls/VDProgressView.hpp"
#include "Client/LibraryViews/Controls/VDRoundSimpleImageView.hpp"
#include "Client/MainWindow/VDAccountToolbarBox.hpp"
#include "Client/MainWindow/VDAccountToolbarTexts.hpp"
#include "Client/Server/VDUserManagerDisplay.hpp"
#include "Platform/Core/NotificationCenter.hpp"

#include <functional>
#include <giomm/menumodel.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/togglebutton.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
}

class VDAccountToolbar : public VDUserManagerDisplay {
  public:
    // What the toolbar asks of the window; each may be left empty.
    struct Actions {
        // The main window's account actions: the sign-in button, the wishlist button and
        // the panels' "Learn More".
        std::function<void()> onLogin;
        std::function<void()> onWishlist;
        std::function<void()> onAccount;
        // The name button's menu: the main menu's account items (same actions, same enabling).
        Glib::RefPtr<Gio::MenuModel> accountMenu;
        // Runs a script in the store's page (the cart's checkout window).
        std::function<void(const std::string &script)> evaluateStoreScript;
        // Starts the application again after an orderly quit.
        std::function<void()> relaunch;
    };

    explicit VDAccountToolbar(Actions actions);
    ~VDAccountToolbar() override;
    VDAccountToolbar(const VDAccountToolbar &) = delete;
    VDAccountToolbar &operator=(const VDAccountToolbar &) = delete;

    Gtk::Widget &rootWidget() { return root_; }
    const VDAccountToolbarBox &box() const { return root_; }

    // VDUserManagerDisplay
    void updateDisplayName(const std::optional<std::string> &name64) override;
    void updateDisplayAvatar(const std::optional<std::string> &avatarURL) override;
    void updateWishlist(const std::optional<std::string> &items) override;
    void updateRewards(std::int64_t points, std::int64_t pointSetting) override;
    void updateWallet(double balance) override;
    void adjustAndRecapLoginButtons() override;
    void showSignedOutLook(const Platform::ResourceImage &guestAvatar) override;
    void clientWentOffline() override;
    void clientWentOnline() override;

    void showOfflineModeButton();
    // The wishlist's sale notice under its button.
    void showWishlistSale(const std::string &message);
    void closeWishlistSale();
    void updateCart(const std::optional<std::string> &count);
    // Narrow windows show the four counting buttons without their titles.
    void setNarrow(bool narrow);
    // The title bar's width changed: the narrow rule.
    void headerWidthChanged(int width);
    bool isNarrow() const { return narrow_; }
    // The window became main or stopped being it: the avatar dims.
    void setWindowIsMain(bool main);

    // Capped buttons that size themselves to their titles; the rewards and wallet buttons
    // are on while their panels show.
    VDPaddedCappedHoverButton cartBtn;
    VDPaddedCappedHoverButton wishlistBtn;
    VDPaddedCappedHoverButton rewardsBtn;
    VDPaddedCappedHoverButton walletBtn;
    VDRoundSimpleImageView loginAvatar;
    VDPaddedCappedHoverButton loginNameBtn;
    // The account menu, opened by the name button.
    Gtk::PopoverMenu loginMenu;
    VDPaddedCappedHoverButton signedOutBtn;
    VDPaddedCappedHoverButton offlineModeBtn;
    Gtk::Popover wishlistPopover;
    Gtk::Label wishlistText;
    Gtk::Popover rewardsPopover;
    Gtk::Popover walletPopover;
    Gtk::Label rewardsTitle, rewardsPoints, rewardsText;
    VDProgressView rewardsProgressView;
    Gtk::Label walletTitle, walletText;

  private:
    // Caps (stems; empty: none), text pads and title of one button.
    static void prepareButton(VDPaddedCappedHoverButton &button, const char *leftCap, const char *rightCap,
                              double leftPad, double rightPad, const std::string &title);
    void buildPanel(Gtk::Popover &popover, VDPaddedCappedHoverButton &toggle, VDPaddedCappedHoverButton &other,
                    Gtk::Box &content, Gtk::Label &title, Gtk::Label &text);
    static void setTitle(VDPaddedCappedHoverButton &button, const std::string &title);
    static void setTitle(Gtk::Label &label, const std::string &title);
    void onButtonOfflineMode();
    void updatePanelColors();
    void bringWindowForward();
    bool signedIn() const { return signedIn_; }

    Actions actions_;
    VDAccountToolbarBox root_;
    Gtk::Box rewardsContent_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Box walletContent_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Button rewardsInfoButton_, walletInfoButton_;
    std::optional<std::string> userName64_;
    std::optional<std::string> userAvatarURL_;
    bool signedIn_ = false;
    bool offline_ = false;
    bool narrow_ = false;
    std::vector<Platform::ScopedObserver> observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
