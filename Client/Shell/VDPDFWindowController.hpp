#pragma once
// The manual window: one PDF document at a time, fetched (up to a size cap) off the main thread
// while the main window's spinner turns, drawn page under page to the window's width, only the
// pages in view on each redraw, with the manual's title in the title bar. Loads are numbered: only the one
// asked for last is shown, and the spinner stops once, when that one ends. Main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtkmm/window.h>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Adjustment;
class DrawingArea;
class Label;
} // namespace Gtk

namespace Platform {
class HttpClient;
}

typedef struct _PopplerDocument PopplerDocument;

class VDPDFWindowController {
  public:
    struct Spinner {
        std::function<void()> start;
        std::function<void()> stop;
    };
    static constexpr int maximumWidth = 820;
    static constexpr int maximumHeight = 1000;
    // A manual larger than this, or with more pages, is no manual; nor is one with a page
    // that is not between 1 and 14,400 points (200 inches) on each side.
    static constexpr std::size_t defaultMaximumDocumentBytes = 64u << 20;
    static constexpr int maximumPages = 5000;
    static constexpr double largestPageSide = 14400;
    // Each page's height for a width of 1, in page order.
    using PageShapes = std::vector<double>;

    VDPDFWindowController(Spinner spinner, std::shared_ptr<Platform::HttpClient> http = nullptr,
                          std::size_t maximumDocumentBytes = defaultMaximumDocumentBytes);
    ~VDPDFWindowController();

    void openPDFWindowForURL(const std::string &url, const std::string &windowTitle);
    void closePDFWindow();
    // Sizes above 10,000 in either dimension are ignored; others are capped at the maximum.
    void setWindowContentSize(int width, int height);
    // An empty title leaves the one shown.
    void setWindowTitle(const std::string &title);

    Gtk::Window &window() { return *window_; }
    std::string titleText() const;
    const std::string &documentURL() const { return documentURL_; }
    int pageCount() const;
    bool loading() const { return loadingSerial_ != 0; }
    // The pages the last redraw drew: only those in view are.
    int pagesDrawn() const { return pagesDrawn_; }
    int firstPageDrawn() const { return firstPageDrawn_; }
    const Glib::RefPtr<Gtk::Adjustment> &verticalScroll() const { return scroll_; }

    // Scheme and host without regard to case, the rest exactly.
    static bool sameURL(const std::string &a, const std::string &b);

  private:
    void documentArrived(std::uint64_t serial, const std::string &url, const std::string &title,
                         PopplerDocument *document, PageShapes shapes);
    void drawPages(const Cairo::RefPtr<Cairo::Context> &context, int width, int height);
    // The pages' places at the view's width, and the scroll range they make.
    void updateContentHeight(int width);
    void scrollBy(double pixels);
    bool scrollKeyPressed(unsigned keyval, Gdk::ModifierType state);

    Spinner spinner_;
    std::shared_ptr<Platform::HttpClient> http_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::Label *titleField_ = nullptr;
    // The view is as tall as the window, not as the document: a long manual would make a
    // drawing area taller than any surface the renderer can hold. The adjustment scrolls it.
    Glib::RefPtr<Gtk::Adjustment> scroll_;
    Gtk::DrawingArea *pages_ = nullptr;
    std::size_t maximumDocumentBytes_;
    PopplerDocument *document_ = nullptr;
    PageShapes shapes_;
    std::vector<double> pageTops_; // at the current width, in pixels, one past the last page too
    int pagesDrawn_ = 0;
    int firstPageDrawn_ = -1;
    std::string documentURL_;
    std::uint64_t nextSerial_ = 0;
    std::uint64_t loadingSerial_ = 0; // 0: nothing loading
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
