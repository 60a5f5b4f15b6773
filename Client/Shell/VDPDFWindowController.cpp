/*
 * Shows one PDF at a time in a GTK window. The response body is gathered in memory, then parsed
 * and measured in the completion handler, and the result goes to the main thread tagged with its
 * load's serial. documentArrived keeps it or releases it by comparing that serial with the awaited
 * one. The stored page shapes become page tops for the view's current width, and those tops give
 * both the scroll range and the pages to draw. A resize therefore needs a new layout, while a
 * scroll needs only a redraw.
 */
#include "Client/Shell/VDPDFWindowController.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/UI/PopplerLibrary.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <glib/gmarkup.h>
#include <gtkmm.h>
#include <optional>
#include <string_view>

namespace {

// Pixels of background below each page, the last one included; the gap does not scale with the
// width.
constexpr int pageGap = 8;

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Scheme and authority lower-cased, the rest as it is.
std::string comparable(const std::string &url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const auto pathStart = url.find_first_of("/?#", scheme + 3);
    const auto end = pathStart == std::string::npos ? url.size() : pathStart;
    return lowered(url.substr(0, end)) + url.substr(end);
}

// Each page's height for a width of 1, or nothing when a page has no size a manual could have.
std::optional<VDPDFWindowController::PageShapes> pageShapes(PopplerDocument *document)
{
    const auto *poppler = Platform::PopplerLibrary::functions();
    const int count = poppler->documentPageCount(document);
    // Checked before the reserve and the loop, so a document claiming a huge page count costs
    // neither memory nor time.
    if (count < 1 || count > VDPDFWindowController::maximumPages)
        return std::nullopt;
    VDPDFWindowController::PageShapes shapes;
    shapes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        PopplerPage *page = poppler->documentPage(document, i);
        if (!page)
            return std::nullopt;
        double width = 0, height = 0;
        poppler->pageSize(page, &width, &height);
        g_object_unref(page);
        // The lower bound of 1 also keeps the division below away from zero.
        const auto sane = [](double side) {
            return std::isfinite(side) && side >= 1 && side <= VDPDFWindowController::largestPageSide;
        };
        if (!sane(width) || !sane(height))
            return std::nullopt;
        // A page of 612 by 792 gives about 1.294, so in a view 820 wide it is about 1061 pixels
        // tall.
        shapes.push_back(height / width);
    }
    return shapes;
}

} // namespace

bool VDPDFWindowController::sameURL(const std::string &a, const std::string &b)
{
    return comparable(a) == comparable(b);
}

// Builds the window once, without showing it. Managed widgets belong to their parents, so the
// plain pointers titleField_ and pages_ are good only while window_ lives. A null http gets a
// client of the controller's own.
VDPDFWindowController::VDPDFWindowController(Spinner spinner, std::shared_ptr<Platform::HttpClient> http,
                                             std::size_t maximumDocumentBytes)
    : spinner_(std::move(spinner)), http_(http ? std::move(http) : std::make_shared<Platform::HttpClient>()),
      window_(std::make_unique<Gtk::Window>()), maximumDocumentBytes_(maximumDocumentBytes)
{
    VDLog(VDLogLevelTrace, "PDF Window initWithWindowNibName");
    auto *header = Gtk::make_managed<Gtk::HeaderBar>();
    titleField_ = Gtk::make_managed<Gtk::Label>();
    titleField_->set_ellipsize(Pango::EllipsizeMode::END);
    header->set_title_widget(*titleField_);
    header->add_css_class("orvelle-manual-titlebar");
    window_->set_titlebar(*header);
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".orvelle-manual-titlebar { background: linear-gradient(#3a3f47, #23262b); }");
    header->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    scroll_ = Gtk::Adjustment::create(0, 0, 0, 40, 400, 0);
    pages_ = Gtk::make_managed<Gtk::DrawingArea>();
    pages_->set_hexpand(true);
    pages_->set_vexpand(true);
    pages_->set_draw_func(sigc::mem_fun(*this, &VDPDFWindowController::drawPages));
    pages_->signal_resize().connect([this](int width, int) { updateContentHeight(width); });
    auto *scrollbar = Gtk::make_managed<Gtk::Scrollbar>(scroll_, Gtk::Orientation::VERTICAL);
    auto *view = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    view->append(*pages_);
    view->append(*scrollbar);
    // Only the pages in view are drawn, so a scroll draws again.
    scroll_->signal_value_changed().connect([this] { pages_->queue_draw(); });
    auto wheel = Gtk::EventControllerScroll::create();
    wheel->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL |
                     Gtk::EventControllerScroll::Flags::KINETIC);
    // The lambda holds the controller as a plain pointer: a RefPtr inside its own signal would be
    // a cycle that keeps it alive for good.
    wheel->signal_scroll().connect(
        [this, wheel = wheel.get()](double, double dy) {
            // A wheel's notch moves as far as a scrolled window's would; a touchpad gives pixels.
            const bool notches = gtk_event_controller_scroll_get_unit(wheel->gobj()) == GDK_SCROLL_UNIT_WHEEL;
            // With a page size of 1000 a notch moves 1000^(2/3) = 100 pixels. The floor of 1
            // covers the page size of 0 the adjustment starts with.
            scrollBy(notches ? dy * std::pow(std::max(scroll_->get_page_size(), 1.0), 2.0 / 3.0) : dy);
            return true;
        },
        false);
    pages_->add_controller(wheel);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return scrollKeyPressed(keyval, state); },
        false);
    window_->add_controller(keys);
    window_->set_child(*view);
    // Returning true stops GTK's own close handling, which would destroy the window; it is only
    // hidden, to be presented again.
    window_->signal_close_request().connect(
        [this] {
            closePDFWindow();
            return true;
        },
        false);
    VDLog(VDLogLevelTrace, "PDF Window windowDidLoad");
    setWindowContentSize(maximumWidth, maximumHeight);
}

// With the flag cleared or gone, a result still queued for the main thread releases its document
// instead of calling into a dead controller.
VDPDFWindowController::~VDPDFWindowController()
{
    *alive_ = false;
    if (document_)
        g_object_unref(document_);
}

void VDPDFWindowController::openPDFWindowForURL(const std::string &url, const std::string &windowTitle)
{
    VDLog(VDLogLevelTrace, "PDF Window open");
    if (url.empty())
        return;
    if (document_ && sameURL(url, documentURL_)) {
        // The one asked for last is this one: a slower earlier load must not replace it.
        if (loadingSerial_ != 0 && spinner_.stop)
            spinner_.stop();
        // The transfer itself runs on; its nonzero serial no longer matches, so documentArrived
        // will release what it brings.
        loadingSerial_ = 0;
        setWindowTitle(windowTitle);
        window_->present();
        return;
    }
    // Read before the serial changes: if load 2 begins while load 1 runs, the spinner is already
    // turning and must not be started twice.
    const bool spinning = loadingSerial_ != 0;
    // Counting up first makes the first serial 1, which leaves 0 free to mean idle.
    const std::uint64_t serial = ++nextSerial_;
    loadingSerial_ = serial;
    if (!spinning && spinner_.start)
        spinner_.start();

    Platform::HttpRequest request(Platform::HttpMethod::Get, url);
    request.timeout = 120;
    Platform::HttpTaskHandlers handlers;
    handlers.completionThread = Platform::CompletionThread::Network;
    // A local copy, so that the network-side handlers need not read a member of a controller that
    // may be gone.
    const std::size_t limit = maximumDocumentBytes_;
    auto body = std::make_shared<std::string>();
    handlers.onResponse = [limit](const Platform::HttpResponse &response) {
        // A negative length is let through, and onData then holds the cap as bytes come in.
        // Testing the sign first keeps the cast from turning -1 into a huge number.
        const std::int64_t announced = response.expectedContentLength();
        return announced < 0 || static_cast<std::uint64_t>(announced) <= limit;
    };
    handlers.onData = [body, limit](std::string_view bytes) {
        // The body never outgrows the limit, so the subtraction cannot wrap. With a limit of 100
        // and 90 bytes held, 10 more are taken and 11 end the transfer.
        if (bytes.size() > limit - body->size())
            return false; // larger than any manual: the transfer stops here
        body->append(bytes);
        return true;
    };
    std::weak_ptr<bool> alive = alive_;
    handlers.onComplete = [this, alive, serial, url, windowTitle, body](const Platform::HttpResult &result) {
        // Parsed and measured here, off the main thread; only the finished document goes there.
        PopplerDocument *document = nullptr;
        PageShapes shapes;
        const auto *poppler = Platform::PopplerLibrary::functions();
        // If one of these conditions fails, document stays null and is still sent on, because the
        // main thread has to end the load and stop the spinner.
        if (poppler && result.ok() && result.response.isSuccessStatus() && !body->empty()) {
            GBytes *bytes = g_bytes_new(body->data(), body->size());
            document = poppler->documentNewFromBytes(bytes, nullptr, nullptr);
            g_bytes_unref(bytes);
            // A document that opens but cannot be measured is treated like one that did not open,
            // so a document that arrives has one shape for each page.
            auto measured = document ? pageShapes(document) : std::nullopt;
            if (measured) {
                shapes = std::move(*measured);
            } else if (document) {
                g_object_unref(document);
                document = nullptr;
            }
        }
        Platform::MainQueue::async(
            [this, alive, serial, url, windowTitle, document, shapes = std::move(shapes)] {
                if (auto flag = alive.lock(); flag && *flag)
                    documentArrived(serial, url, windowTitle, document, shapes);
                else if (document)
                    g_object_unref(document);
            });
    };
    http_->start(request, std::move(handlers));
}

// Takes over the reference to document, which is null after a failed load: it is either released
// here or becomes document_.
void VDPDFWindowController::documentArrived(std::uint64_t serial, const std::string &url,
                                            const std::string &title, PopplerDocument *document,
                                            PageShapes shapes)
{
    // The spinner is left alone here: a newer load is still using it, or openPDFWindowForURL has
    // already stopped it.
    if (serial != loadingSerial_) {
        if (document)
            g_object_unref(document);
        return;
    }
    loadingSerial_ = 0;
    if (document) {
        if (document_)
            g_object_unref(document_);
        document_ = document;
        shapes_ = std::move(shapes);
        documentURL_ = url;
        // Needs the new shapes_ in place. Before its first layout the widget has no width, so the
        // maximum stands in until the resize signal brings the real one.
        updateContentHeight(pages_->get_width() > 0 ? pages_->get_width() : maximumWidth);
        scroll_->set_value(0); // the top of the first page
        pages_->queue_draw();
        setWindowTitle(title);
        window_->present();
    } else {
        // A document shown earlier stays, with its URL and pages, and the window is not presented.
        VDLog(VDLogLevelWarning, "The manual at {} is no readable PDF document", VDOutside(url));
    }
    if (spinner_.stop)
        spinner_.stop();
}

// The document is kept, so asking for the same URL again needs no load. A load under way goes on
// and presents the window when its document arrives.
void VDPDFWindowController::closePDFWindow()
{
    VDLog(VDLogLevelTrace, "PDF Window close");
    window_->hide();
    setWindowContentSize(maximumWidth, maximumHeight);
    titleField_->set_text("");
}

void VDPDFWindowController::setWindowContentSize(int width, int height)
{
    if (width > 10'000 || height > 10'000)
        return;
    window_->set_default_size(std::min(width, maximumWidth), std::min(height, maximumHeight));
}

void VDPDFWindowController::setWindowTitle(const std::string &title)
{
    if (title.empty() || !titleField_)
        return;
    // set_markup parses its text, so an ampersand or angle bracket in a title must be escaped or
    // the label would not take it. The escaped copy is ours to free.
    char *escaped = g_markup_escape_text(title.c_str(), -1);
    titleField_->set_markup(std::string("<span foreground=\"#ffffff\" font_size=\"12pt\">") + escaped +
                            "</span>");
    g_free(escaped);
    titleField_->set_justify(Gtk::Justification::CENTER);
}

std::string VDPDFWindowController::titleText() const
{
    return titleField_->get_text();
}

int VDPDFWindowController::pageCount() const
{
    // A document is only ever read with the library open.
    return document_ ? Platform::PopplerLibrary::functions()->documentPageCount(document_) : 0;
}

// Rebuilds the running sum of page heights: shapes 1.5 and 1 at width 200 give the tops 0, 308 and
// 516, the last being the total height.
void VDPDFWindowController::updateContentHeight(int width)
{
    if (!document_ || width <= 0)
        return;
    pageTops_.assign(1, 0.0);
    for (const double shape : shapes_)
        pageTops_.push_back(pageTops_.back() + shape * width + pageGap);
    const double visible = std::max(pages_->get_height(), 1);
    // The upper bound is at least the visible height, so a short document has nowhere to scroll.
    // The old offset is kept in pixels and clamped to the new range. A page step of nine tenths
    // leaves some of the previous view in sight.
    scroll_->configure(scroll_->get_value(), 0, std::max(pageTops_.back(), visible), 40, visible * 0.9,
                       visible);
    pages_->queue_draw();
}

void VDPDFWindowController::scrollBy(double pixels)
{
    // The adjustment keeps the value between its lower and upper - page size.
    scroll_->set_value(scroll_->get_value() + pixels);
}

bool VDPDFWindowController::scrollKeyPressed(unsigned keyval, Gdk::ModifierType state)
{
    if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK)) != Gdk::ModifierType{})
        return false; // the window's and application's shortcuts
    switch (keyval) {
    case GDK_KEY_Page_Down:
    case GDK_KEY_space:
        scrollBy(scroll_->get_page_increment());
        return true;
    case GDK_KEY_Page_Up:
        scrollBy(-scroll_->get_page_increment());
        return true;
    case GDK_KEY_Down:
        scrollBy(scroll_->get_step_increment());
        return true;
    case GDK_KEY_Up:
        scrollBy(-scroll_->get_step_increment());
        return true;
    case GDK_KEY_Home:
        scroll_->set_value(scroll_->get_lower());
        return true;
    case GDK_KEY_End:
        // The adjustment clamps this to upper less the page size: with 5000 and 1000 the value
        // becomes 4000, which shows the document's end.
        scroll_->set_value(scroll_->get_upper());
        return true;
    default:
        return false;
    }
}

void VDPDFWindowController::drawPages(const Cairo::RefPtr<Cairo::Context> &context, int width, int height)
{
    context->set_source_rgb(0.55, 0.57, 0.60);
    context->paint();
    // Reset before the early return, so a redraw without a document reports 0 pages and -1 as the
    // first.
    pagesDrawn_ = 0;
    firstPageDrawn_ = -1;
    if (!document_ || width <= 0 || pageTops_.size() != shapes_.size() + 1)
        return;
    const double visibleTop = scroll_->get_value();
    const double visibleBottom = visibleTop + std::max<double>(height, 1);
    // The first page whose bottom is below the top of the view, then on while in view.
    auto first = std::upper_bound(pageTops_.begin() + 1, pageTops_.end(), visibleTop);
    // Entry k + 1 is where page k ends, gap included, hence the search from the second entry and
    // the index one lower. With tops 0, 308 and 516 and a view starting at 308, the search finds
    // entry 2 and drawing starts at page 1.
    for (auto at = static_cast<int>(first - pageTops_.begin()) - 1;
         at < static_cast<int>(shapes_.size()) && pageTops_[at] < visibleBottom; ++at) {
        const auto *poppler = Platform::PopplerLibrary::functions();
        PopplerPage *page = poppler->documentPage(document_, at);
        if (!page)
            break;
        double pageWidth = 1, pageHeight = 1;
        poppler->pageSize(page, &pageWidth, &pageHeight);
        const double scale = width / pageWidth;
        // Save and restore keep one page's offset and scale from adding to the next. The
        // translation comes before the scale because the tops are in pixels, not in page units.
        context->save();
        context->translate(0, pageTops_[at] - visibleTop);
        context->scale(scale, scale);
        context->rectangle(0, 0, pageWidth, pageHeight);
        // Poppler draws only the page's content, so the white paper has to be laid down first.
        context->set_source_rgb(1, 1, 1);
        context->fill();
        poppler->pageRender(page, context->cobj());
        context->restore();
        g_object_unref(page);
        if (firstPageDrawn_ < 0)
            firstPageDrawn_ = at;
        ++pagesDrawn_;
    }
}
