/*
 * Turns the download queue's notifications into a sliding progress panel and launcher figures. A
 * notification hops to the main queue, where onShowGlobalProgress hands the running count to
 * state_, which alone decides whether a slide starts. Sliding in starts a repeating timer that
 * calls refresh for text, bar and launcher. Sliding out stops that timer and clears the launcher.
 * state_ must be updated before anything else is touched, since the hiding handler and
 * updateDockIcon both read its visible().
 */
#include "Client/MainWindow/VDGlobalProgressController.hpp"

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <algorithm>
#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>

namespace {

constexpr const char *kPanelStyle = R"CSS(
        .orvelle-global-progress { background: #1a242e; padding: 8px 10px; }
        .orvelle-global-progress label { color: #ffffff; font-size: 12px; }
    )CSS";

} // namespace

VDGlobalProgressController::VDGlobalProgressController(Environment environment)
    : environment_(std::move(environment))
{
    VDAddStyleSheetOnce(kPanelStyle);
    panel_.add_css_class("orvelle-global-progress");
    progressText_.set_xalign(0);
    progressText_.set_ellipsize(Pango::EllipsizeMode::END);
    panel_.append(progressText_);
    panel_.append(progressIndicator_);
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double, double) { onShowDownloads(); });
    panel_.add_controller(click);
    revealer_.set_child(panel_);
    revealer_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    revealer_.set_transition_duration(slideMilliseconds);
    revealer_.set_reveal_child(false);
    revealer_.set_visible(false);
    revealer_.set_valign(Gtk::Align::END);
    // The panel's view is hidden once it has slid out.
    revealedChanged_ = revealer_.property_child_revealed().signal_changed().connect(
        [this, weak = std::weak_ptr<bool>(alive_)] {
            if (auto alive = weak.lock(); !alive || !*alive)
                return;
            // This fires at the end of a slide in as well. The state_ test also keeps the panel up
            // when stopAnimation finishes an old slide out because a new slide in is about to
            // start.
            if (!revealer_.get_child_revealed() && !state_.visible())
                revealer_.set_visible(false);
        });
    if (environment_.dockDownloadProgress)
        dockDownloadProgress_ = environment_.dockDownloadProgress();

    auto &centre = Platform::NotificationCenter::defaultCenter();
    queueObserver_ = Platform::ScopedObserver(
        centre,
        centre.addObserver(Downloads::VDDownloadQueueNotification,
                           [this, weak = std::weak_ptr<bool>(alive_)](const Platform::Notification &) {
                               // Queue changes may be posted from a download's thread.
                               Platform::MainQueue::async([this, weak] {
                                   // The flag is tested after the hop, on the main queue, because
                                   // the controller may have gone while the call was waiting.
                                   if (auto alive = weak.lock(); alive && *alive)
                                       onShowGlobalProgress();
                               });
                           }));
}

VDGlobalProgressController::~VDGlobalProgressController()
{
    *alive_ = false;
    // The timer's callback holds a bare this with no alive_ test, so it has to be cut here.
    refreshTimer_.disconnect();
    // The window may unmap the panel after this controller is gone.
    revealedChanged_.disconnect();
}

void VDGlobalProgressController::onShowGlobalProgress()
{
    const std::size_t active = environment_.activeDownloadsCount ? environment_.activeDownloadsCount() : 0;
    // From hidden, counts of 0, 1, 3 and 0 give None, In, None and Out, so the third changes
    // nothing here and leaves the figures to the running timer.
    const auto slide = state_.update(active);
    if (slide == VDGlobalProgressState::Slide::None)
        return;
    ++slides_;
    stopAnimation();
    if (slide == VDGlobalProgressState::Slide::In) {
        // Filled before the panel shows, or it would slide in with the last run's text until the
        // first tick half a second later.
        refresh();
        revealer_.set_visible(true);
        revealer_.set_reveal_child(true);
        refreshTimer_.disconnect();
        refreshTimer_ = Glib::signal_timeout().connect(
            [this] {
                refresh();
                return true;
            },
            refreshMilliseconds);
        return;
    }
    refreshTimer_.disconnect();
    // visible() is already false here, so the launcher gets zeros and drops the last run's
    // figures.
    updateDockIcon(0, 0);
    revealer_.set_reveal_child(false);
}

void VDGlobalProgressController::stopAnimation()
{
    // GTK slides cannot halt midway: a running one jumps to its end instead.
    if (revealer_.get_reveal_child() == revealer_.get_child_revealed())
        return;
    // With no duration, the first flip turns the target round and the second puts it back, which
    // lands the panel at the end it was heading for. The normal duration is then restored for the
    // next slide.
    revealer_.set_transition_duration(0);
    revealer_.set_reveal_child(!revealer_.get_reveal_child());
    revealer_.set_reveal_child(!revealer_.get_reveal_child());
    revealer_.set_transition_duration(slideMilliseconds);
}

void VDGlobalProgressController::onShowDownloads()
{
    if (environment_.showDownloads)
        environment_.showDownloads();
}

void VDGlobalProgressController::updateDockIcon(std::int32_t downloads, float progress)
{
    const auto figures =
        VDGlobalProgressState::dockFigures(state_.visible(), dockDownloadProgress_, downloads, progress);
    if (environment_.showOnDock)
        environment_.showOnDock(figures.downloads, figures.progress);
}

void VDGlobalProgressController::setDockDownloadProgress(bool shown)
{
    dockDownloadProgress_ = shown;
    // Switching off clears the launcher at once. Switching on sends nothing here; the figures
    // follow with the next updateDockIcon, which refresh makes itself at its end.
    if (!shown)
        updateDockIcon(0, 0);
}

void VDGlobalProgressController::refresh()
{
    const double percent = environment_.globalPercentComplete ? environment_.globalPercentComplete() : 0;
    progressText_.set_text(environment_.globalDescription ? environment_.globalDescription() : std::string());
    // The figure is a fraction despite its name: 0.5 fills half the bar and 1.2 is held at 1.
    progressIndicator_.set_fraction(std::clamp(percent, 0.0, 1.0));
    if (environment_.dockDownloadProgress) {
        const bool shown = environment_.dockDownloadProgress();
        if (shown != dockDownloadProgress_)
            setDockDownloadProgress(shown);
    }
    const auto active = environment_.activeDownloadsCount ? environment_.activeDownloadsCount() : 0;
    updateDockIcon(static_cast<std::int32_t>(active), static_cast<float>(percent));
}
