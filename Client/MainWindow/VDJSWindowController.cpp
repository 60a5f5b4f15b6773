/*
 * Shows the pages that a web page opens, either in a modal sheet over the main window or in a
 * stand-alone window, as kind_ decides. Each page is a web view owned by jsWebViews_, with the
 * latest one's widget in jsBox_. A view is created, shown when it reports ready, then sized or
 * titled when its load finishes. Further pages opened from the sheet go to a child controller of
 * the window kind. Closing empties the views and restores the starting size, so the same window
 * serves again.
 */
#include "Client/MainWindow/VDJSWindowController.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"
#include "Client/MainWindow/VDClientBridge.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <nlohmann/json.hpp>

namespace {

constexpr int kSheetMargin = 10;
constexpr int kSheetBarHeight = 40;

constexpr const char *kWindowStyle = R"CSS(
        .orvelle-jssheet { background: #1f2a36; }
        .orvelle-jssheet frame { border: 1px solid #0f151b; border-radius: 0; }
        headerbar.orvelle-jswindow-titlebar { background: #1f2a36; min-height: 30px; }
        .orvelle-jswindow-title { color: #ffffff; font-size: 12pt; }
    )CSS";

// Takes a number or text that begins with one, so 640, "640" and "640px" all give 640. Text such
// as "wide" gives nothing.
std::optional<double> number(const nlohmann::json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        try {
            return std::stod(value.get<std::string>());
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<double> number(const std::optional<std::string> &json)
{
    if (!json)
        return std::nullopt;
    // Parsing with exceptions off: malformed text comes back as a discarded value instead of
    // throwing.
    const auto value = nlohmann::json::parse(*json, nullptr, false);
    return value.is_discarded() ? std::nullopt : number(value);
}

// Views that leave a window go away after the event that removed them: it may be one of
// their own signals.
void retire(std::vector<std::unique_ptr<Platform::WebView>> views)
{
    if (views.empty())
        return;
    // The shared pointer makes the lambda copyable, which a captured vector of unique pointers
    // would not be. It captures no controller, so the destructor can use it too.
    auto held = std::make_shared<std::vector<std::unique_ptr<Platform::WebView>>>(std::move(views));
    Platform::MainQueue::async([held] { held->clear(); });
}

} // namespace

VDJSWindowController::VDJSWindowController(Kind kind, Environment environment)
    : kind_(kind), environment_(std::move(environment))
{
    VDAddStyleSheetOnce(kWindowStyle);
    jsBox_.set_hexpand(true);
    jsBox_.set_vexpand(true);
    if (isSheet()) {
        sheetWindow_.set_title("Orvelle");
        sheetWindow_.set_decorated(false);
        sheetWindow_.set_modal(true);
        sheetWindow_.set_destroy_with_parent(true);
        if (environment_.mainWindow)
            sheetWindow_.set_transient_for(*environment_.mainWindow);
        content_.add_css_class("orvelle-jssheet");
        content_.set_margin(kSheetMargin);
        sheetBar_.set_size_request(-1, kSheetBarHeight);
        closeButton_.set_label("Close");
        closeButton_.set_halign(Gtk::Align::END);
        closeButton_.set_hexpand(true);
        closeButton_.set_valign(Gtk::Align::CENTER);
        closeButton_.signal_clicked().connect([this] {
            if (isAttachedSheet())
                closeJSSheet();
        });
        sheetSpinnie_.set_valign(Gtk::Align::CENTER);
        sheetSpinnie_.start();
        sheetBar_.append(sheetSpinnie_);
        sheetBar_.append(closeButton_);
        content_.append(sheetBar_);
        jsBoxFrame_.set_child(jsBox_);
        content_.append(jsBoxFrame_);
        sheetWindow_.set_child(content_);
        // Added to a page's own size in createWebView and fitSheetToPage. resizeJSSheet takes the
        // figures of its message as they stand.
        extraWidth_ = VDJSWindowSizing::sheetExtraWidth;
        extraHeight_ = VDJSWindowSizing::sheetExtraHeight;
        // The window manager's close is the sheet's own Close. Let through, it would have GTK
        // destroy a window this controller owns and goes on using.
        sheetWindow_.signal_close_request().connect(
            [this] {
                closeJSSheet();
                // Connected ahead of the default handler, so answering true ends the signal before
                // GTK acts on it.
                return true;
            },
            false);
    } else {
        titlebarView_.add_css_class("orvelle-jswindow-titlebar");
        titleLabel_.add_css_class("orvelle-jswindow-title");
        titlebarView_.set_title_widget(titleLabel_);
        standaloneWindow_.setTitlebarWithView(titlebarView_);
        standaloneWindow_.set_child(jsBox_);
        standaloneWindow_.set_hide_on_close(true);
        // A window of the application gets its keyboard shortcuts (Close Window among them).
        if (environment_.mainWindow && environment_.mainWindow->get_application())
            standaloneWindow_.set_application(environment_.mainWindow->get_application());
        // Opened from the sheet while the sheet is up: a group of the main window's would let
        // the sheet's modal grab swallow every click and key meant for this window.
        standaloneGroup_ = Gtk::WindowGroup::create();
        standaloneGroup_->add_window(standaloneWindow_);
        // Closed by the user: reset for the next page or manual.
        standaloneWindow_.signal_close_request().connect(
            [this] {
                closeJSWindow();
                // Answering false lets GTK's own handling go on, which hides the window because of
                // set_hide_on_close.
                return false;
            },
            false);
    }
    applyMaximumSize();
}

VDJSWindowController::~VDJSWindowController()
{
    *alive_ = false;
    // The child goes first and hands over its own views in the same way as the lines below.
    child_.reset();
    while (auto *child = jsBox_.get_first_child())
        jsBox_.remove(*child);
    retire(std::move(jsWebViews_));
    sheetWindow_.set_visible(false);
    standaloneWindow_.set_visible(false);
}

void VDJSWindowController::applyMaximumSize()
{
    setWindowContentSize(VDJSWindowSizing::maximumWidth, VDJSWindowSizing::maximumHeight);
}

// Builds a view related to its opener and wires its callbacks, but neither keeps nor shows it. The
// caller must put it into jsWebViews_, because the callbacks look it up there.
std::unique_ptr<Platform::WebView> VDJSWindowController::makeView(Platform::WebView &opener)
{
    auto view = opener.makeRelatedView();
    Platform::WebView *raw = view.get();
    if (!environment_.applicationName.empty())
        raw->mySetApplicationNameForUserAgent(environment_.applicationName);
    raw->widget().set_hexpand(true);
    raw->widget().set_vexpand(true);
    // Only the newest view may navigate; a page that another has covered stays where it is.
    raw->setNavigationHandler([this, raw](const Platform::WebNavigationAction &) {
        return raw == newestWebView() ? Platform::WebNavigationPolicy::Allow
                                      : Platform::WebNavigationPolicy::Ignore;
    });
    raw->setResponseHandler([this](const Platform::WebResponse &response) {
        // A game's disk image reaches the library from here as from the store view.
        if (environment_.routeResponse)
            if (const auto routed = environment_.routeResponse(response))
                return *routed;
        if (environment_.syncCookies)
            environment_.syncCookies();
        return Platform::WebResponsePolicy::Default;
    });
    raw->setLoadFinishedHandler([this, raw] { pageFinished(*raw); });
    raw->setLoadFailedHandler([this](const Platform::Error &) {
        if (environment_.stopSpinner)
            environment_.stopSpinner();
        sheetSpinnie_.set_visible(false);
    });
    raw->setCreateHandler(
        [this, raw](const Platform::WebNavigationAction &) { return createFromPage(*raw); });
    // A page that closes itself takes the whole window with it, along with the older views
    // beneath.
    raw->setCloseHandler([this] { pageClosed(); });
    raw->addScriptMessageHandler(VDClientBridgeName, [this, raw](const std::string &json) {
        if (environment_.scriptMessage)
            environment_.scriptMessage(json, *raw);
    });
    return view;
}

// Returns the new view while jsWebViews_ keeps ownership. The window is not presented here but in
// the ready handler, once the opener's requested size is known.
Platform::WebView *VDJSWindowController::createWebView(Platform::WebView &opener)
{
    auto view = makeView(opener);
    Platform::WebView *raw = view.get();
    jsWebViews_.push_back(std::move(view));
    raw->setReadyToShowHandler([this, raw](const Platform::WebWindowFeatures &features) {
        // Both measures are needed; with one missing, the window keeps the size it has.
        if (features.width && features.height)
            setWindowContentSize(*features.width + extraWidth_, *features.height + extraHeight_);
        present(*raw);
    });
    // This takes the older page's widget out of the box. The view itself stays in jsWebViews_
    // until the window closes.
    while (auto *child = jsBox_.get_first_child())
        jsBox_.remove(*child);
    jsBox_.append(raw->widget());
    return raw;
}

void VDJSWindowController::present(Platform::WebView &view)
{
    // The window may have been closed between the creation of the view and its ready signal.
    if (!holds(&view))
        return;
    if (isSheet() && environment_.mainWindow)
        sheetWindow_.set_transient_for(*environment_.mainWindow);
    window().present();
}

// Chooses where a page opened by another page goes. A stand-alone window stacks it on its own
// views. A sheet that is not attached refuses it with null, an attached one without views takes
// it, and one that already has a page passes it to the child.
Platform::WebView *VDJSWindowController::createFromPage(Platform::WebView &opener)
{
    if (!isSheet())
        return createWebView(opener);
    if (!isAttachedSheet())
        return nullptr;
    if (jsWebViews_.empty())
        return createWebView(opener);
    // Pages opened from inside the sheet go to its stand-alone window.
    if (!child_)
        child_ = std::make_unique<VDJSWindowController>(Kind::Window, environment_);
    // The child is kept when the sheet closes and serves the next page too.
    return child_->createWebView(opener);
}

// Opens an address chosen by the application, so it loads the page and presents the window itself
// without waiting for the ready signal. The given title stands until the loaded page supplies one.
void VDJSWindowController::openManualWindowForURL(Platform::WebView &storeView, const std::string &url,
                                                  const std::string &windowTitle)
{
    if (url.empty())
        return;
    auto view = makeView(storeView);
    Platform::WebView *raw = view.get();
    // Stored before loadURL, because the navigation handler ignores a view that is not the newest.
    jsWebViews_.push_back(std::move(view));
    while (auto *child = jsBox_.get_first_child())
        jsBox_.remove(*child);
    jsBox_.append(raw->widget());
    raw->loadURL(url);
    setWindowTitle(windowTitle);
    window().present();
}

void VDJSWindowController::setWindowContentSize(double width, double height)
{
    std::optional<double> mainHeight;
    // The main window's content height is passed on for sheets only; a stand-alone window is sized
    // without it.
    if (isSheet() && environment_.mainContentHeight)
        mainHeight = environment_.mainContentHeight();
    const auto size = VDJSWindowSizing::contentSize(width, height, mainHeight);
    if (!size)
        return;
    window().set_default_size(size->first, size->second);
}

void VDJSWindowController::setWindowTitle(const std::string &title)
{
    // An empty title leaves the old text standing, which is why closeJSWindow clears the label
    // directly.
    if (title.empty() || isSheet())
        return;
    titleLabel_.set_text(title);
}

void VDJSWindowController::pageFinished(Platform::WebView &view)
{
    // A load that ends in an older view must not resize or retitle the window for the page on top.
    if (view.native() != (newestWebView() ? newestWebView()->native() : nullptr))
        return;
    if (isSheet()) {
        fitSheetToPage(view);
        return;
    }
    setWindowTitle(view.title());
    // The title may reach the view after its load has ended: ask the page itself too.
    auto weak = std::weak_ptr<bool>(alive_);
    Platform::WebView *raw = &view;
    raw->evaluateJavaScript("document.title", [this, weak, raw](const std::optional<std::string> &json,
                                                                const std::optional<Platform::Error> &) {
        auto alive = weak.lock();
        // The answer comes later, so the flag is tested before holds, which reads this controller.
        if (!json || !alive || !*alive || !holds(raw))
            return;
        // Script results arrive as JSON, so a title comes in quotes and has to be parsed. Anything
        // but a string is dropped.
        const auto title = nlohmann::json::parse(*json, nullptr, false);
        if (title.is_string())
            setWindowTitle(title.get<std::string>());
    });
    window().present();
}

// Asks the page for its width and then for up to three heights, stopping at the first of the
// body's two that is at least 1. A page 500 wide with a scroll height of 0 and an offset height of
// 280 is sized as 500 by 280, plus the sheet's extra room.
void VDJSWindowController::fitSheetToPage(Platform::WebView &view)
{
    // Each measure starts when the previous answer has arrived; the view and this controller
    // must still be there.
    auto weak = std::weak_ptr<bool>(alive_);
    Platform::WebView *raw = &view;
    auto stillHere = [this, weak, raw] {
        auto alive = weak.lock();
        return alive && *alive && holds(raw);
    };
    raw->evaluateJavaScript("document.readyState", [this, raw,
                                                    stillHere](const std::optional<std::string> &state,
                                                               const std::optional<Platform::Error> &) {
        // The ready state's value is not examined; an answer just shows that the page can run
        // scripts.
        if (!state || !stillHere())
            return;
        raw->evaluateJavaScript(
            "document.body.scrollWidth", [this, raw, stillHere](const std::optional<std::string> &widthJSON,
                                                                const std::optional<Platform::Error> &) {
                if (!stillHere())
                    return;
                // An unusable width counts as 0, which leaves only the extra width to be passed
                // on.
                const double width = number(widthJSON).value_or(0);
                // Uses this controller without a test of its own, so each caller checks stillHere
                // first.
                auto apply = [this, width](double height) {
                    // Sized to its page: the sheet's own indicator has done its job.
                    sheetSpinnie_.set_visible(false);
                    setWindowContentSize(width + extraWidth_, height + extraHeight_);
                };
                raw->evaluateJavaScript(
                    "document.body.scrollHeight",
                    [this, raw, stillHere, apply](const std::optional<std::string> &scroll,
                                                  const std::optional<Platform::Error> &) {
                        if (!stillHere())
                            return;
                        const auto scrollHeight = number(scroll);
                        if (scrollHeight && *scrollHeight >= 1) {
                            apply(*scrollHeight);
                            return;
                        }
                        raw->evaluateJavaScript(
                            "document.body.offsetHeight",
                            [raw, stillHere, apply, scrollHeight](const std::optional<std::string> &offset,
                                                                  const std::optional<Platform::Error> &) {
                                if (!stillHere())
                                    return;
                                const auto offsetHeight = number(offset);
                                if (offsetHeight && *offsetHeight >= 1) {
                                    apply(*offsetHeight);
                                    return;
                                }
                                raw->evaluateJavaScript(
                                    "document.documentElement.scrollHeight",
                                    [stillHere, apply, scrollHeight,
                                     offsetHeight](const std::optional<std::string> &document,
                                                   const std::optional<Platform::Error> &) {
                                        // Neither body height was usable, so pageHeight settles it
                                        // from all three answers, any of which may be missing.
                                        if (stillHere())
                                            apply(VDJSWindowSizing::pageHeight(scrollHeight, offsetHeight,
                                                                               number(document)));
                                    });
                            });
                    });
            });
    });
}

void VDJSWindowController::pageClosed()
{
    // Runs inside the page's own signal: the views go after it.
    if (isSheet()) {
        if (isAttachedSheet())
            closeJSSheet();
        return;
    }
    closeJSWindow();
}

// Applies a size sent by the page. Width and height may be numbers or numeric text, and both are
// needed: "640" and 480 give 640 by 480.
void VDJSWindowController::resizeJSSheet(const std::string &messageJSON)
{
    const auto message = nlohmann::json::parse(messageJSON, nullptr, false);
    if (message.is_object()) {
        const auto width = number(message.value("newWidth", nlohmann::json()));
        const auto height = number(message.value("newHeight", nlohmann::json()));
        if (width && height) {
            sheetSpinnie_.set_visible(false);
            setWindowContentSize(*width, *height);
        }
    }
    // Fixed even when the message held no usable size. closeJSSheet makes the sheet resizable
    // again for the next page.
    window().set_resizable(false);
}

// Hides the sheet and puts back what a page may have changed, so that the next one starts from the
// maximum size. The child's window closes along with it.
void VDJSWindowController::closeJSSheet()
{
    sheetSpinnie_.set_visible(false);
    sheetWindow_.set_visible(false);
    applyMaximumSize();
    sheetWindow_.set_resizable(true);
    emptyWebViews();
    if (child_)
        child_->closeJSWindow();
}

void VDJSWindowController::closeJSWindow()
{
    standaloneWindow_.set_visible(false);
    applyMaximumSize();
    titleLabel_.set_text("");
    emptyWebViews();
}

void VDJSWindowController::emptyWebViews()
{
    while (auto *child = jsBox_.get_first_child())
        jsBox_.remove(*child);
    // The views leave jsWebViews_ at once but are destroyed later, so holds already answers false
    // and late script answers are dropped.
    std::vector<std::unique_ptr<Platform::WebView>> leaving;
    while (!jsWebViews_.empty()) {
        leaving.push_back(std::move(jsWebViews_.back()));
        jsWebViews_.pop_back();
    }
    retire(std::move(leaving));
}

// Compares addresses without reading through the pointer, so it can be asked about a view that is
// already gone.
bool VDJSWindowController::holds(const Platform::WebView *view) const
{
    for (const auto &held : jsWebViews_)
        if (held.get() == view)
            return true;
    return false;
}

// Finds which window shows a view, looking here first and then in the child. Null means that
// neither holds it.
VDJSWindowController *VDJSWindowController::controllerOfView(const void *view)
{
    for (const auto &held : jsWebViews_)
        if (held.get() == view)
            return this;
    return child_ ? child_->controllerOfView(view) : nullptr;
}

// For a sheet this closes the child's window too, through closeJSSheet.
void VDJSWindowController::closeWindowOfPage()
{
    if (isSheet())
        closeJSSheet();
    else
        closeJSWindow();
}
