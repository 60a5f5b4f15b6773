/*
 * Rebuilds the base class's window as a bare picture with controls laid over it, and carries out
 * the promotion's action. The base class provides the window, the image, the check boxes and the
 * current item, while this class supplies the picture's address, the check box rule and the click
 * on the action button. That click either hands a store page to the main application or opens a
 * web address, then reports and finishes the notification.
 */
#include "Client/Helper/OVLPromoWindowController.hpp"

#include "Client/Helper/OVLNewsItemText.hpp"

#include <gtkmm/cssprovider.h>

OVLPromoWindowController::OVLPromoWindowController(OVLWindowServices services)
    : OVLHelperWindowController(std::move(services))
{
    // The base class's child and style class are taken off first, since this window gets its own
    // layout and a transparent look.
    window_.unset_child();
    window_.remove_css_class("ovl-news");
    window_.add_css_class("ovl-promo");
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(".ovl-promo { background: transparent; box-shadow: none; }"
                             ".ovl-promo .ovl-strip { background-color: rgba(0, 0, 0, 0.55); color: white;"
                             " border-radius: 6px; padding: 4px 8px; }");
    // The provider applies to the whole display, so each selector starts with .ovl-promo to leave
    // other windows alone.
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    const std::string folder = services_.resourcesFolder + "/";
    closeButton_.setImages(folder + "hp_button_close_0.svg", folder + "hp_button_close_3.svg",
                           folder + "hp_button_close_1.svg");
    promoButton_.setImages(folder + "hp_button_action_0.svg", folder + "hp_button_action_3.svg",
                           folder + "hp_button_action_1.svg");
    closeButton_.signal_clicked().connect([this] { clickCancel(); });
    promoButton_.signal_clicked().connect([this] { clickOK(); });

    // The picture may not shrink and has no fixed size request, so its natural size sets the size
    // of the window.
    image_.set_can_shrink(false);
    image_.set_size_request(-1, -1);
    auto *overlay = Gtk::make_managed<Gtk::Overlay>();
    // The picture is the overlay's main child and so determines its size; the strip and the
    // buttons added below float above it in the corners.
    overlay->set_child(image_);
    closeButton_.set_halign(Gtk::Align::END);
    closeButton_.set_valign(Gtk::Align::START);
    promoButton_.set_halign(Gtk::Align::END);
    promoButton_.set_valign(Gtk::Align::END);
    promoButton_.set_margin(8);
    closeButton_.set_margin(4);
    auto *strip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    strip->add_css_class("ovl-strip");
    strip->set_halign(Gtk::Align::START);
    strip->set_valign(Gtk::Align::END);
    strip->set_margin(8);
    strip->append(disable_);
    strip->append(breaking_);
    overlay->add_overlay(*strip);
    overlay->add_overlay(closeButton_);
    overlay->add_overlay(promoButton_);
    window_.set_child(*overlay);
}

std::optional<std::string> OVLPromoWindowController::imageURL(const OVLNewsItem &item) const
{
    // Only a picture of the store's own site: a "/" path whose address keeps its host, fetched
    // over https so that no one on the way can swap it.
    if (!services_.site)
        return std::nullopt;
    return services_.site->secureUrlForPath(OVLItemText(item, "Image"));
}

void OVLPromoWindowController::fillContent(const OVLNewsItem &, bool important)
{
    // The argument is true only for an important promotion while disable_ is ticked.
    showCheckBox(important && disable_.get_active());
}

void OVLPromoWindowController::clickOK()
{
    if (current_) {
        const std::string location = OVLItemText(current_, "LocationURL");
        if (OVLItemText(current_, "Destination") == "ovlapp") {
            // Only a page of the store goes to the main application; without one it is still
            // brought forward.
            const Platform::Value *productValue = Platform::find(*current_, "ProductID");
            const std::string product = productValue ? productValue->stringValue() : "";
            Platform::Dictionary entries;
            // The entry maps the product to the page, with "-1" standing for no product. A
            // location that is no store path leaves the dictionary empty, and the hand-off still
            // takes place.
            if (OVLStoreSite::isSitePath(location))
                entries[product.empty() ? "-1" : product] = Platform::Value(location);
            if (services_.handOff)
                services_.handOff(entries, "locationurl");
        } else if (OVLIsWebAddress(location) && services_.openURL) {
            services_.openURL(location);
        }
    }
    // These two run whatever the location was, even without a current item, so a click on the
    // button still ends the notification. They come last because the code above reads current_.
    reportWhenOff(services_.addresses.promoDisabled, services_.addresses.promoAction);
    finishNewsNotification();
}
