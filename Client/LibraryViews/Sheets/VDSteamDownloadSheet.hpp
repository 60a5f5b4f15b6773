#pragma once
// The progress sheet of the Steam client's download on the host window: the Steam icon, the
// launcher's line of text, a bar from 0 to 100 that moves on its own until the size is known,
// and Cancel (also Escape and the window's close), which hands the cancel to the launcher.

#include "Client/Downloads/VDSteamDownloader.hpp"
#include "Client/LibraryViews/Sheets/VDSheetWindow.hpp"

#include <functional>
#include <gtkmm/picture.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <memory>
#include <sigc++/connection.h>

class VDSteamDownloadSheet final : public VDSteamProgressSheet {
  public:
    // The window the sheet hangs on, asked when the sheet is first shown.
    explicit VDSteamDownloadSheet(std::function<Gtk::Window *()> hostWindow);
    ~VDSteamDownloadSheet() override;

    // What Cancel does: the launcher's cancel with a sender.
    void setCancelHandler(std::function<void()> cancel) { cancel_ = std::move(cancel); }

    // VDSteamProgressSheet
    void begin(const std::string &text, const std::string &iconName) override;
    void setIndeterminate(bool indeterminate) override;
    void setValue(double percent) override;
    void end() override;

    bool isShown() const { return sheet_ && sheet_->isShown(); }
    bool isIndeterminate() const { return indeterminate_; }
    double value() const { return value_; }
    // Made at the first showing.
    Gtk::Window *window() { return sheet_ ? &sheet_->window() : nullptr; }
    Gtk::Button *cancelButton() { return cancelButton_; }
    // Made at the first showing, as the window is.
    const Gtk::Label *steamDownloadText() const { return text_; }
    const Gtk::ProgressBar *steamDownloadProgressBar() const { return bar_; }

  private:
    void build();
    void pulse(bool on);

    std::function<Gtk::Window *()> hostWindow_;
    std::function<void()> cancel_;
    std::unique_ptr<VDSheetWindow> sheet_;
    Gtk::Window *host_ = nullptr;
    Gtk::Picture *icon_ = nullptr;
    Gtk::Label *text_ = nullptr;
    Gtk::ProgressBar *bar_ = nullptr;
    Gtk::Button *cancelButton_ = nullptr;
    sigc::connection pulseTimer_;
    bool indeterminate_ = false;
    double value_ = 0;
    bool ending_ = false;
};
