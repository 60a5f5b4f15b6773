#pragma once
// A box around one widget that tells when a frame showing the widget's own picture has been
// painted: a web view draws nothing of its own (or a blank page) until its web process hands
// it the page's first picture, often some frames after the page's load is over. Work held back
// for the page then waits for the frame that shows it, not for the first frame after the load.
// Main thread only.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Platform {

class ContentFrameWatch : public Gtk::Box {
  public:
    explicit ContentFrameWatch(Gtk::Widget &child);
    ~ContentFrameWatch() override;

    // A new page is on its way (its load committed): what was drawn so far is the last page's.
    void noteNewPage();
    // Nothing waits for a page any longer: frames are no longer looked at, and work asked for
    // later runs after the next frame.
    void stopWatching();
    // Runs `then` once, after the painted frame that first shows the child's picture since
    // noteNewPage (at once after the next frame when that frame has been painted already),
    // or after `longest` seconds when the child shows none (a page that draws nothing, a
    // window not shown).
    void afterPageShown(std::function<void()> then, double longest);

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override;

  private:
    // Whether a drawing shows more than one flat colour: a web process hands over a blank page
    // before the page itself when the page has nothing to show yet.
    static bool drawsPicture(struct _GskRenderNode *node);
    void runAfterPaint();
    void painted();
    // Runs the waiting work (only the one numbered, when given).
    void runWaiting(std::optional<unsigned> only = std::nullopt);

    Gtk::Widget &child_;
    bool pageDrawn_ = false;
    bool watching_ = true;
    std::vector<std::pair<unsigned, std::function<void()>>> waiting_;
    unsigned nextWait_ = 0;
    struct _GdkFrameClock *paintClock_ = nullptr;
    unsigned long paintHandler_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Platform
