/*
 * Shows download progress in a VDSheetWindow that begin builds when first needed and rebuilds when
 * the host window changes. setIndeterminate switches between a timer that pulses the bar and the
 * stored percentage, which setValue updates even while the bar pulses or isn't made yet. A showing
 * ends either by the user, which calls the cancel handler, or by end(), which raises `ending_`
 * around the sheet's callback to keep that handler silent.
 */
#include "Client/LibraryViews/Sheets/VDSteamDownloadSheet.hpp"

#include "Client/LibraryViews/Controls/ResourceTextures.hpp"
#include "Platform/Core/StringsTable.hpp"

#include <algorithm>
#include <filesystem>
#include <glibmm/main.h>

namespace {

constexpr unsigned pulseMilliseconds = 100;

} // namespace

VDSteamDownloadSheet::VDSteamDownloadSheet(std::function<Gtk::Window *()> hostWindow)
    : hostWindow_(std::move(hostWindow))
{
}

VDSteamDownloadSheet::~VDSteamDownloadSheet()
{
    // The timer's callback uses this object, so it must not fire after it is gone.
    pulseTimer_.disconnect();
}

void VDSteamDownloadSheet::build()
{
    sheet_ = std::make_unique<VDSheetWindow>(host_, "Steam");
    // Managed widgets belong to their parents, so the plain pointers to them last only as long as
    // sheet_.
    auto *row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    auto *column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    icon_ = Gtk::make_managed<Gtk::Picture>();
    text_ = Gtk::make_managed<Gtk::Label>();
    bar_ = Gtk::make_managed<Gtk::ProgressBar>();
    icon_->set_size_request(64, 64);
    icon_->set_content_fit(Gtk::ContentFit::CONTAIN);
    icon_->set_valign(Gtk::Align::START);
    text_->set_xalign(0);
    text_->set_wrap(true);
    text_->set_max_width_chars(40);
    bar_->set_size_request(300, -1);
    bar_->set_valign(Gtk::Align::CENTER);
    bar_->set_vexpand(true);
    column->append(*text_);
    column->append(*bar_);
    row->append(*icon_);
    row->append(*column);
    sheet_->content().append(*row);
    cancelButton_ = &sheet_->addCloseButton(Platform::localizedString("Cancel"));
}

void VDSteamDownloadSheet::begin(const std::string &text, const std::string &iconName)
{
    // A sheet hangs on the window it was made for; a new main window gets a new one.
    Gtk::Window *host = hostWindow_ ? hostWindow_() : nullptr;
    if (!sheet_ || host != host_) {
        // The timer uses `bar_`, so it stops before the sheet and its widgets go.
        pulseTimer_.disconnect();
        sheet_.reset();
        icon_ = nullptr;
        text_ = nullptr;
        bar_ = nullptr;
        host_ = host;
        build();
    }
    // The launcher names its image as a file; ours are drawn resources of the same stem.
    const auto texture = ResourceTextures::named(std::filesystem::path(iconName).stem().string());
    // An unknown name leaves the icon as it was.
    if (texture)
        icon_->set_paintable(texture);
    text_->set_text(Platform::localizedString(text));
    sheet_->begin([this](int) {
        // Cancel, Escape or the close button; the launcher's own end only closes.
        if (!ending_ && cancel_)
            cancel_();
    });
}

void VDSteamDownloadSheet::setIndeterminate(bool indeterminate)
{
    indeterminate_ = indeterminate;
    pulse(indeterminate);
    // Leaving the pulsing state shows the last value at once: 40 percent gives a fraction of 0.4.
    if (!indeterminate && bar_)
        bar_->set_fraction(value_ / 100.0);
}

void VDSteamDownloadSheet::setValue(double percent)
{
    // Clamped, so 130 is kept as 100 and the fraction stays within 0 to 1.
    value_ = std::clamp(percent, 0.0, 100.0);
    if (!indeterminate_ && bar_)
        bar_->set_fraction(value_ / 100.0);
}

void VDSteamDownloadSheet::end()
{
    pulse(false);
    if (!sheet_)
        return;
    ending_ = true;
    sheet_->end(VDSheetWindow::confirmed);
    ending_ = false;
}

void VDSteamDownloadSheet::pulse(bool on)
{
    // Stopping first means two timers never run together.
    pulseTimer_.disconnect();
    if (!on || !bar_)
        return;
    pulseTimer_ = Glib::signal_timeout().connect(
        [this] {
            bar_->pulse();
            return true;
        },
        pulseMilliseconds);
}
