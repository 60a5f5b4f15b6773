#pragma once
// The web windows that store pages open with window.open, and HTML manuals. One class, two
// presentations:
//   the sheet: a modal window over the main window for each window.open of the store view;
//     it sizes itself to its page, and the page may resize or close it over the bridge;
//   the stand-alone window: a window with its own title bar, for pages that a page in the
//     sheet opens, and for HTML manuals.
// Only the newest web view of a controller may navigate. Main thread only.

#include "Client/MainWindow/VDJSWindowSizing.hpp"
#include "Client/MainWindow/VDTitlebarWindow.hpp"
#include "Platform/Web/WebView.hpp"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/frame.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>
#include <gtkmm/windowgroup.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VDJSWindowController {
  public:
    enum class Kind { Sheet, Window };

    struct Environment {
        // The sheet's parent; the stand-alone window has none.
        Gtk::Window *mainWindow = nullptr;
        // The height of the main window's content, which a sheet never exceeds.
        std::function<std::optional<double>()> mainContentHeight;
        // A "macClientBridge" message from one of the views.
        std::function<void(const std::string &json, const Platform::WebView &sender)> scriptMessage;
        std::function<void()> stopSpinner;
        // Copies the views' cookies into the shared storage (they share the store's session).
        std::function<void()> syncCookies;
        // Added to the views' user agent.
        std::string applicationName;
        // Answers the views' responses as the store view would; none: the page's own way.
        std::function<std::optional<Platform::WebResponsePolicy>(const Platform::WebResponse &)>
            routeResponse;
    };

    VDJSWindowController(Kind kind, Environment environment);
    ~VDJSWindowController();
    VDJSWindowController(const VDJSWindowController &) = delete;
    VDJSWindowController &operator=(const VDJSWindowController &) = delete;

    bool isSheet() const { return kind_ == Kind::Sheet; }
    // A view for a page that `opener` opens, shown when WebKit says it is ready; nullptr
    // when nothing may open.
    Platform::WebView *createWebView(Platform::WebView &opener);
    // A manual page in the stand-alone window, titled until the page names itself.
    void openManualWindowForURL(Platform::WebView &storeView, const std::string &url,
                                const std::string &windowTitle);
    // The one place sizes are applied (VDJSWindowSizing limits them).
    void setWindowContentSize(double width, double height);
    void setWindowTitle(const std::string &title);
    void closeJSSheet();
    void closeJSWindow();
    // A page's "resizeTo": its "newWidth" and "newHeight" as they are; the sheet then keeps
    // that size.
    void resizeJSSheet(const std::string &messageJSON);

    // The sheet is showing over the main window.
    bool isAttachedSheet() const { return isSheet() && window().get_visible(); }
    // The controller whose own window shows the view: this one, its stand-alone child, or none.
    VDJSWindowController *controllerOfView(const void *view);
    // A page's bridge request to close its window: the sheet closes only while attached.
    void closeWindowOfPage();
    Gtk::Window &window() { return isSheet() ? static_cast<Gtk::Window &>(sheetWindow_) : standaloneWindow_; }
    const Gtk::Window &window() const
    {
        return isSheet() ? static_cast<const Gtk::Window &>(sheetWindow_) : standaloneWindow_;
    }
    VDJSWindowController *jsWindowController() const { return child_.get(); }
    // The stand-alone window of pages opened from the sheet (Close Window, the debug menu).
    Gtk::Window *jsStandaloneWindow() const { return child_ ? &child_->window() : nullptr; }
    void showJSStandaloneWindow()
    {
        if (child_)
            child_->window().present();
    }
    std::size_t jsWebViewCount() const { return jsWebViews_.size(); }
    Platform::WebView *newestWebView() const
    {
        return jsWebViews_.empty() ? nullptr : jsWebViews_.back().get();
    }
    std::string titleText() const { return titleLabel_.get_text(); }
    bool spinnerShown() const { return sheetSpinnie_.get_visible(); }

  private:
    std::unique_ptr<Platform::WebView> makeView(Platform::WebView &opener);
    void present(Platform::WebView &view);
    Platform::WebView *createFromPage(Platform::WebView &opener);
    void pageFinished(Platform::WebView &view);
    void fitSheetToPage(Platform::WebView &view);
    void pageClosed();
    bool holds(const Platform::WebView *view) const;
    void emptyWebViews();
    void applyMaximumSize();

    Kind kind_;
    Environment environment_;
    Gtk::Window sheetWindow_;
    VDTitlebarWindow standaloneWindow_;
    // The stand-alone window's own group: the sheet's modality holds only the main window.
    Glib::RefPtr<Gtk::WindowGroup> standaloneGroup_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL};
    Gtk::Box sheetBar_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Spinner sheetSpinnie_;
    Gtk::Button closeButton_;
    Gtk::Frame jsBoxFrame_;
    Gtk::Box jsBox_{Gtk::Orientation::VERTICAL};
    Gtk::HeaderBar titlebarView_;
    Gtk::Label titleLabel_;
    double extraWidth_ = 0;
    double extraHeight_ = 0;
    std::vector<std::unique_ptr<Platform::WebView>> jsWebViews_;
    std::unique_ptr<VDJSWindowController> child_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
