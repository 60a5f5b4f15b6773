/*
 * Shows one news item at a time and takes the user's answer. loadContent() fills in the texts and
 * tells whether the picture is ready; if it is not, a load may be started, and its success makes
 * the manager look again, so that a later loadContent() for the same item can return true.
 * showNewsItem() then places the window and fades it in. Both buttons end in
 * finishNewsNotification(), which marks the item, hides the window and calls the manager back.
 */
#include "Client/Helper/OVLHelperWindowController.hpp"

#include "Client/Helper/OVLNewsItemText.hpp"
#include "Client/Helper/OVLNewsManager.hpp"
#include "Client/Helper/OVLNewsPlacement.hpp"
#include "Client/Helper/OVLNewsSwitch.hpp"

#include <gtkmm/cssprovider.h>

namespace {

constexpr double fadeSeconds = 0.25;

void addStyle(Gtk::Widget &widget, const std::string &css)
{
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace

OVLHelperWindowController::OVLHelperWindowController(OVLWindowServices services)
    : services_(std::move(services))
{
    window_.set_decorated(false);
    window_.set_resizable(false);
    window_.set_title("Orvelle");
    // A close only hides: destroyed by GTK, the window would be freed under this controller.
    window_.set_hide_on_close(true);
    window_.set_default_size(380, -1);
    window_.add_css_class("ovl-news");
    addStyle(window_, ".ovl-news { background-color: rgba(73, 100, 128, 0.8); color: white; }");

    disable_.set_label("Don't show news from Orvelle");
    breaking_.set_text("Breaking news from Orvelle");
    breaking_.set_visible(false);
    disable_.signal_toggled().connect([this] {
        // set_active() raises this signal as well when it changes the state. The flag keeps a
        // change that came from the switch from being sent back as if the user had clicked.
        if (!updatingCheckBox_ && services_.toggleNews)
            services_.toggleNews(disable_.get_active());
    });
    if (services_.newsSwitch) {
        disable_.set_active(services_.newsSwitch->isOff());
        // Keeps the box in step when news is switched on or off elsewhere. The returned number is
        // needed to unsubscribe in the destructor.
        switchObserver_ = services_.newsSwitch->addObserver([this](bool off) {
            updatingCheckBox_ = true;
            disable_.set_active(off);
            updatingCheckBox_ = false;
        });
    }

    auto *box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->set_margin(14);
    title_.set_xalign(0);
    title_.add_css_class("title-3");
    title_.set_wrap(true);
    body_.set_xalign(0);
    body_.set_wrap(true);
    body_.set_max_width_chars(48);
    image_.set_can_shrink(true);
    image_.set_size_request(-1, 120);
    auto *buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto *close = Gtk::make_managed<Gtk::Button>("Close");
    auto *more = Gtk::make_managed<Gtk::Button>("Read More");
    more->add_css_class("suggested-action");
    close->signal_clicked().connect([this] { clickCancel(); });
    more->signal_clicked().connect([this] { clickOK(); });
    auto *spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    buttons->append(disable_);
    buttons->append(breaking_);
    buttons->append(*spacer);
    buttons->append(*close);
    buttons->append(*more);
    box->append(title_);
    box->append(image_);
    box->append(body_);
    box->append(*buttons);
    window_.set_child(*box);
}

OVLHelperWindowController::~OVLHelperWindowController()
{
    *alive_ = false;
    // The observer captures this object, so it must not stay registered once the window is gone.
    if (services_.newsSwitch && switchObserver_)
        services_.newsSwitch->removeObserver(switchObserver_);
}

bool OVLHelperWindowController::isVisible() const
{
    return window_.get_visible();
}

std::optional<std::string> OVLHelperWindowController::imageURL(const OVLNewsItem &item) const
{
    const std::string url = OVLItemText(item, "Image");
    if (!OVLIsWebAddress(url))
        return std::nullopt;
    return url;
}

void OVLHelperWindowController::fillContent(const OVLNewsItem &item, bool)
{
    const std::string body = OVLItemText(item, "Body");
    const std::string title = OVLItemText(item, "Title");
    // A missing key gets a placeholder, while a key that is present but empty is shown as empty.
    // The title below follows the same rule.
    body_.set_text(body.empty() && !Platform::find(*item, "Body") ? "Info Missing" : body);
    title_.set_text(title.empty() && !Platform::find(*item, "Title") ? "Orvelle" : title);
    window_.set_title(title_.get_text());
}

bool OVLHelperWindowController::loadContent(const OVLNewsItem &item, bool important)
{
    current_ = item;
    fillContent(item, important);
    return imageReady(item);
}

bool OVLHelperWindowController::imageReady(const OVLNewsItem &item)
{
    // The picture is kept together with the item it belongs to, so asking again for the same item
    // needs no second load.
    if (imageItem_ == item && texture_) {
        image_.set_paintable(texture_);
        return true;
    }
    const auto url = imageURL(item);
    // Also returns here while this item's picture is still on its way, so repeated calls do not
    // start the same load twice. After a failed load loading_ is false and texture_ empty, so the
    // next call tries again.
    if (!url || !services_.loadImage || (loading_ && imageItem_ == item))
        return false;
    // Recorded before the load starts, because the completion compares against it; the previous
    // item's picture is dropped at the same time.
    imageItem_ = item;
    texture_.reset();
    loading_ = true;
    std::weak_ptr<bool> alive = alive_;
    services_.loadImage(*url, [this, alive, item](Glib::RefPtr<Gdk::Texture> texture) {
        // The weak pointer is tested first, since no member may be touched once the controller is
        // destroyed. An answer for an item that has since been replaced is dropped, and loading_
        // stays set for the newer load.
        if (!alive.lock() || imageItem_ != item)
            return;
        loading_ = false;
        texture_ = texture;
        // The item shows as soon as its picture is here; on failure it stays pending.
        if (texture_ && services_.manager)
            services_.manager->isItTimeForNews();
    });
    return false;
}

void OVLHelperWindowController::showCheckBox(bool breaking)
{
    disable_.set_visible(!breaking);
    breaking_.set_visible(breaking);
}

void OVLHelperWindowController::showNewsItem()
{
    // The window is presented fully transparent, so it is not seen jumping from its first position
    // to the corner.
    window_.set_opacity(0);
    window_.present();
    // Without a known work area the window stays where the window system put it, and still fades
    // in.
    if (const auto area = Platform::X11Desktop::workArea()) {
        int width = window_.get_width();
        int height = window_.get_height();
        // A window just presented may have no size yet. Its natural width is then measured first,
        // and the height for that width, because wrapped text gets taller as it gets narrower.
        if (width <= 0 || height <= 0) {
            int minimum = 0;
            int natural = 0;
            int ignored = 0;
            window_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
            width = natural;
            window_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
            height = natural;
        }
        const std::int64_t corner = services_.screenCorner ? services_.screenCorner() : 0;
        const auto [x, y] = OVLNewsWindowOrigin(corner, *area, width, height);
        Platform::X11Desktop::move(window_, x, y);
        Platform::X11Desktop::keepAbove(window_);
    }
    fadeIn();
}

void OVLHelperWindowController::fadeIn()
{
    const gint64 start = g_get_monotonic_time();
    window_.add_tick_callback([this, start](const Glib::RefPtr<Gdk::FrameClock> &) {
        const double elapsed = static_cast<double>(g_get_monotonic_time() - start) / 1e6;
        // Opacity follows the clock, not the number of frames: 0.1 s after the start it is 0.1 /
        // 0.25 = 0.4. From 0.25 s on it is capped at 1, and the callback returns false, which
        // removes it.
        const double opacity = std::min(1.0, elapsed / fadeSeconds);
        window_.set_opacity(opacity);
        return opacity < 1.0;
    });
}

void OVLHelperWindowController::clickOK()
{
    // The address is read before finishNewsNotification() clears the item. One that is not a web
    // address is not opened, but the item is finished all the same.
    const std::string url = current_ ? OVLItemText(current_, "LaunchURL") : "";
    if (OVLIsWebAddress(url) && services_.openURL)
        services_.openURL(url);
    finishNewsNotification();
}

void OVLHelperWindowController::reportWhenOff(const std::string &offURL, const std::string &alwaysURL)
{
    if (!services_.sendReport)
        return;
    // With the box ticked both reports are sent, otherwise only the second.
    if (disable_.get_active())
        services_.sendReport(offURL);
    services_.sendReport(alwaysURL);
}

void OVLHelperWindowController::clickCancel()
{
    reportWhenOff(services_.addresses.newsDisabled, services_.addresses.newsClosed);
    finishNewsNotification();
}

void OVLHelperWindowController::finishNewsNotification()
{
    // The mark has to be set while current_ still holds the item, and the manager is called last,
    // when the window is already hidden.
    if (current_)
        (*current_)[OVLNewsManager::displayEndKey] = Platform::Value("yes");
    window_.set_visible(false);
    current_.reset();
    if (services_.manager)
        services_.manager->updateNewsPrefs();
}
