#pragma once
// The main window's widgets: the title bar (Back, Forward, Home, spinner, search field, the
// account slot) and the body (a sidebar slot and the main view stack with the store page and
// the My Games page). The controller decides; these only show.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/paned.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <string>

namespace Platform {
class ContentFrameWatch;
}

class VDMainWindowLayout {
  public:
    static constexpr const char *storePageName = "store";
    static constexpr const char *myGamesPageName = "mygames";

    VDMainWindowLayout();

    // The store web view's widget becomes the store page.
    void setStoreView(Gtk::Widget &view);
    // The store page's box, which tells when the view's page is first drawn; none before
    // setStoreView.
    Platform::ContentFrameWatch *storePage() const { return storePage_; }
    // Replaces the My Games page (a placeholder until the library views provide theirs).
    void setMyGamesView(Gtk::Widget &view);
    // Puts a widget into the sidebar slot.
    void setSidebarView(Gtk::Widget &view);
    static constexpr int searchFieldMinimumWidth = 200;
    // The search field's grey hint ("Search Store", "Search My Games").
    void setSearchPlaceholder(const std::string &text);

    Gtk::HeaderBar titleBarView;
    Gtk::Button webViewBack;
    Gtk::Separator navButtonsDivider{Gtk::Orientation::VERTICAL};
    Gtk::Button webViewForward;
    Gtk::Button homeButton;
    Gtk::Spinner spinnieThingie;
    // The staging-server mark: shown while the client talks to the test server.
    Gtk::Label titlebarZephelTag;
    Gtk::SearchEntry searchTextField;
    Gtk::Box searchBackground{Gtk::Orientation::HORIZONTAL};
    // The account toolbar's place in the title bar.
    Gtk::Box accountSlot{Gtk::Orientation::HORIZONTAL};
    Gtk::Label offlineModeLabel;

    Gtk::Paned body{Gtk::Orientation::HORIZONTAL};
    Gtk::Box sidebarSlot{Gtk::Orientation::VERTICAL};
    // Under the sidebar slot: the global progress panel's place.
    Gtk::Box globalProgressSlot{Gtk::Orientation::VERTICAL};
    Gtk::Stack mainViewContainer;
    Gtk::Label myGamesPlaceholder;

  private:
    Platform::ContentFrameWatch *storePage_ = nullptr;
    Gtk::Box navigation{Gtk::Orientation::HORIZONTAL};
    Gtk::Box sidebarColumn{Gtk::Orientation::VERTICAL};
};
