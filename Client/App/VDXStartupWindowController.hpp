#pragma once
// The start-up connection's small window (a spinner and Cancel), shown only when the
// connection still runs after 3 s, and the glue between the connection and the store web
// view. Main thread.

#include "Client/App/VDXStartupConnection.hpp"
#include "Platform/Web/WebView.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>
#include <memory>

class VDXStartupWindowController {
  public:
    // The per-try time-out is scaled (tests shorten it); the window's delay is not.
    VDXStartupWindowController(Platform::WebView &view, bool skip, double timeoutScale = 1.0);
    ~VDXStartupWindowController();

    void doXStartup();
    void onXStartupCancel() { connection_->onXStartupCancel(); }
    void close();

    Gtk::Window &window() { return window_; }
    VDXStartupConnection &connection() { return *connection_; }

  private:
    void detachFromView();

    Platform::WebView &view_;
    // A plain GTK window does VDXStartupWindow's job (its close and release logs aside).
    Gtk::Window window_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Spinner xStartupProgressIndicator_;
    Gtk::Label label_;
    Gtk::Button cancel_;
    std::unique_ptr<VDXStartupConnection> connection_;
};
