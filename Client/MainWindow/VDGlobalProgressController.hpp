#pragma once
// The panel at the foot of the sidebar that shows the overall progress of the running
// downloads: one line of text and a progress bar. It slides up into view (0.25 s) when the
// first download starts and down when the last one stops, follows the download manager's
// figures while shown, and feeds the launcher icon. Main thread only.

#include "Client/MainWindow/VDGlobalProgressState.hpp"
#include "Platform/Core/NotificationCenter.hpp"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/revealer.h>
#include <memory>
#include <string>

class VDGlobalProgressController {
  public:
    static constexpr unsigned slideMilliseconds = 250;
    // How often the shown figures follow the download manager's.
    static constexpr unsigned refreshMilliseconds = 500;

    struct Environment {
        std::function<std::size_t()> activeDownloadsCount;
        std::function<double()> globalPercentComplete;
        std::function<std::string()> globalDescription;
        // The user default "DockDownloadProgress".
        std::function<bool()> dockDownloadProgress;
        // Shows the count and progress on the launcher icon and redraws it.
        std::function<void(std::int32_t downloads, float progress)> showOnDock;
        // The downloads list (a click on the panel).
        std::function<void()> showDownloads;
    };

    explicit VDGlobalProgressController(Environment environment);
    ~VDGlobalProgressController();
    VDGlobalProgressController(const VDGlobalProgressController &) = delete;
    VDGlobalProgressController &operator=(const VDGlobalProgressController &) = delete;

    // The panel, for the foot of the sidebar.
    Gtk::Widget &view() { return revealer_; }

    // "VDDownloadQueue": slides when the count of running downloads crosses zero.
    void onShowGlobalProgress();
    // Ends a running slide at once.
    void stopAnimation();
    void onShowDownloads();
    void updateDockIcon(std::int32_t downloads, float progress);
    void setDockDownloadProgress(bool shown);

    bool globalProgressVisible() const { return state_.visible(); }
    // The panel has slid fully into view.
    bool slidIn() const { return revealer_.get_child_revealed(); }
    // Slides started so far (in and out).
    int slideCount() const { return slides_; }
    const Gtk::Label &progressText() const { return progressText_; }
    const Gtk::ProgressBar &progressIndicator() const { return progressIndicator_; }

  private:
    void refresh();

    Environment environment_;
    VDGlobalProgressState state_;
    Gtk::Revealer revealer_;
    Gtk::Box panel_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Label progressText_;
    Gtk::ProgressBar progressIndicator_;
    bool dockDownloadProgress_ = true;
    int slides_ = 0;
    sigc::connection refreshTimer_;
    sigc::connection revealedChanged_;
    Platform::ScopedObserver queueObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
