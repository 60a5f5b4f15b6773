#pragma once
// The update framework's own windows in GTK: the offer ("Install and Relaunch" / "Not Now";
// closing it is "Not Now"), then one progress window with Cancel for the download and the
// installation. Transient for the given parent when there is one. Main thread only.

#include "Platform/System/UpdaterUserDriver.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Window;
class Label;
class ProgressBar;
class Button;
} // namespace Gtk

namespace Platform {

class GtkUpdaterUserDriver final : public UpdaterUserDriver {
  public:
    struct Texts {
        std::string applicationName = "Orvelle";
        std::string runningVersion;
    };

    GtkUpdaterUserDriver(Texts texts, std::function<Gtk::Window *()> parent);
    ~GtkUpdaterUserDriver() override;

    void showUpdateFound(const AppcastItem &item, std::function<void(bool install)> reply) override;
    void showDownloadStarted(const AppcastItem &item, std::function<void()> cancel) override;
    void showProgress(double fraction, const std::string &phase) override;
    void showInstalling() override;
    void dismiss() override;

    // The window on screen (offer or progress), for tests and screenshots.
    Gtk::Window *window() const { return window_.get(); }
    // Presses the offer's buttons or the progress window's Cancel as a user would.
    void answerOffer(bool install);
    void pressCancel();

  private:
    void replaceWindow(std::unique_ptr<Gtk::Window> window);

    Texts texts_;
    std::function<Gtk::Window *()> parent_;
    std::unique_ptr<Gtk::Window> window_;
    std::function<void(bool)> reply_;
    std::function<void()> cancel_;
    Gtk::Label *phase_ = nullptr;
    Gtk::ProgressBar *bar_ = nullptr;
    Gtk::Button *cancelButton_ = nullptr;
};

} // namespace Platform
