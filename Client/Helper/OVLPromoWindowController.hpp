#pragma once
// The promotion window: a borderless window shaped by the promotion's picture, with a hover
// action button and a hover close button. Its action opens a link in the browser or hands
// a store page to the main application.

#include "Client/Helper/OVLHelperWindowController.hpp"
#include "Client/Helper/OVLHoverButton.hpp"

#include <gtkmm/overlay.h>

class OVLPromoWindowController : public OVLHelperWindowController {
  public:
    explicit OVLPromoWindowController(OVLWindowServices services);

    void clickOK() override;

    OVLHoverButton &closeButton() { return closeButton_; }
    OVLHoverButton &promoButton() { return promoButton_; }

  protected:
    std::optional<std::string> imageURL(const OVLNewsItem &item) const override;
    void fillContent(const OVLNewsItem &item, bool important) override;

  private:
    OVLHoverButton closeButton_;
    OVLHoverButton promoButton_;
};
