/*
 * Builds a small GTK window and joins a VDXStartupConnection to the web view, the window and the
 * GLib main loop through a set of callbacks. The constructor only prepares these; doXStartup
 * points the view's response, finish and failure events at the connection and then starts it. When
 * the connection completes, the view's handlers are removed before the completion notification is
 * posted. The view is borrowed and its handlers hold a pointer to the controller, so the
 * destructor removes them as well.
 */
#include "Client/App/VDXStartupWindowController.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/MainWindow/VDClientActionRequest.hpp"
#include "Client/Server/VDCookieBackup.hpp"
#include "Client/Server/VDLongUserAgent.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Web/WebKitCookieStore.hpp"

#include <glibmm/main.h>

namespace {

VDXStartupConnection::Cancel scheduleOnMainLoop(double seconds, std::function<void()> action)
{
    // The slot returns false, which makes this a one-shot timer. GLib counts in whole
    // milliseconds, so 2.5 s becomes 2500 and anything below a millisecond is cut off.
    auto connection = Glib::signal_timeout().connect(
        [action = std::move(action)] {
            action();
            return false;
        },
        static_cast<unsigned>(seconds * 1000));
    return [connection]() mutable { connection.disconnect(); };
}

} // namespace

VDXStartupWindowController::VDXStartupWindowController(Platform::WebView &view, bool skip,
                                                       double timeoutScale)
    : view_(view)
{
    window_.set_title("Orvelle");
    window_.set_icon_name("orvelle");
    window_.set_resizable(false);
    window_.set_default_size(320, -1);
    label_.set_text("Connecting to OrvelleNet…");
    cancel_.set_label("Cancel");
    cancel_.set_halign(Gtk::Align::END);
    box_.set_margin(20);
    box_.append(xStartupProgressIndicator_);
    box_.append(label_);
    box_.append(cancel_);
    window_.set_child(box_);
    xStartupProgressIndicator_.start();
    cancel_.signal_clicked().connect([this] { onXStartupCancel(); });
    // A close only hides: destroyed by GTK, the window would be freed under this controller.
    window_.set_hide_on_close(true);
    // Connected ahead of GTK's default handler. Returning false lets that handler go on to hide
    // the window, so closing it acts as Cancel.
    window_.signal_close_request().connect(
        [this] {
            onXStartupCancel();
            return false;
        },
        false);

    VDXStartupConnection::Configuration c;
    c.load = [this](const std::string &url) { view_.loadURL(url); };
    c.stopLoading = [this] { view_.stopLoading(); };
    c.setCustomUserAgent = [this](const std::string &agent) { view_.setCustomUserAgent(agent); };
    c.longUserAgent = [] { return VDLongUserAgent::shared().copy(); };
    c.startupURL = [] { return VDClientActionRequest::clientActionURL("applaunch", "", "") + "&page=blank"; };
    // With a timeoutScale of 0.1, a 20 s delay becomes 2 s while 3 s stays 3 s. The window's delay
    // is recognised by its value alone, so it must stay exactly 3.0 in the connection too.
    c.schedule = [timeoutScale](double seconds, std::function<void()> action) {
        // The window's delay is the one fixed 3 s; only try time-outs are scaled.
        return scheduleOnMainLoop(seconds == 3.0 ? seconds : seconds * timeoutScale, std::move(action));
    };
    c.showWindow = [this] { window_.present(); };
    c.stopIndicator = [this] { xStartupProgressIndicator_.stop(); };
    c.syncCookies = [this] {
        auto store = Platform::WebKitCookieStore::forWebView(view_);
        VDCookieBackup::shared().syncWKWebViewCookiesFromDataStore(store);
    };
    // The handlers come off first, so whatever an observer of the notification loads in the view
    // no longer reaches connection_.
    c.completed = [this] {
        detachFromView();
        Platform::NotificationCenter::defaultCenter().post(VDXStartupCompleteNotification);
    };
    c.skip = skip;
    connection_ = std::make_unique<VDXStartupConnection>(std::move(c));
}

VDXStartupWindowController::~VDXStartupWindowController()
{
    detachFromView();
}

void VDXStartupWindowController::detachFromView()
{
    view_.setResponseHandler(nullptr);
    view_.setLoadFinishedHandler(nullptr);
    view_.setLoadFailedHandler(nullptr);
}

void VDXStartupWindowController::doXStartup()
{
    // All three handlers are in place before the connection starts, so no event of its first load
    // is missed.
    view_.setResponseHandler([this](const Platform::WebResponse &response) {
        // Only the page's own answer counts, not its frames'.
        return response.isMainFrame ? connection_->decideResponse(response)
                                    : Platform::WebResponsePolicy::Use;
    });
    view_.setLoadFinishedHandler([this] { connection_->didFinish(); });
    view_.setLoadFailedHandler([this](const Platform::Error &error) {
        connection_->didFail(error, Platform::WebView::isCancellation(error));
    });
    connection_->doXStartup();
}

void VDXStartupWindowController::close()
{
    // Hiding emits no close request, so this does not run onXStartupCancel.
    window_.set_visible(false);
}
