#pragma once
// The news window: one news item at a time (title, body, image, a read-more button and a
// close button) in an undecorated window at a corner of the screen, above other windows,
// with the news-off check box. The promotion window builds on it.

#include "Client/Helper/OVLNewsWindow.hpp"
#include "Client/Helper/OVLStoreSite.hpp"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/window.h>
#include <optional>
#include <string>

class OVLNewsManager;
class OVLNewsSwitch;

struct OVLWindowServices {
    OVLNewsManager *manager = nullptr;
    OVLNewsSwitch *newsSwitch = nullptr;
    // The check box's action: switches news off (true) or on.
    std::function<void(bool off)> toggleNews;
    // A GET whose answer is ignored.
    std::function<void(const std::string &url)> sendReport;
    OVLNewsAddresses addresses;
    std::optional<OVLStoreSite> site;
    // Fetches and decodes a picture; the completion runs on the main thread, with nullptr
    // on any failure.
    std::function<void(const std::string &url, std::function<void(Glib::RefPtr<Gdk::Texture>)>)> loadImage;
    std::function<std::int64_t()> screenCorner;
    // Opens an http or https address in the browser.
    std::function<void(const std::string &url)> openURL;
    // Writes a hand-off file and asks for the main application.
    std::function<void(const Platform::Dictionary &entries, const std::string &kind)> handOff;
    // The folder of the button faces.
    std::string resourcesFolder;
};

class OVLHelperWindowController : public OVLNewsWindow {
  public:
    explicit OVLHelperWindowController(OVLWindowServices services);
    ~OVLHelperWindowController() override;

    bool isVisible() const override;
    bool loadContent(const OVLNewsItem &item, bool important) override;
    void showNewsItem() override;

    virtual void clickOK();
    void clickCancel();
    void finishNewsNotification();

    Gtk::Window &window() { return window_; }
    const OVLNewsItem &currentNewsItem() const { return current_; }
    bool breakingLabelShown() const { return breaking_.get_visible(); }
    bool checkBoxShown() const { return disable_.get_visible(); }
    std::string titleText() const { return title_.get_text(); }
    std::string bodyText() const { return body_.get_text(); }

  protected:
    // The image's address for the item; nullopt when it has none fit to load.
    virtual std::optional<std::string> imageURL(const OVLNewsItem &item) const;
    virtual void fillContent(const OVLNewsItem &item, bool important);
    // True when the item's picture is here; otherwise its loading is started.
    bool imageReady(const OVLNewsItem &item);
    void showCheckBox(bool breaking);
    void reportWhenOff(const std::string &offURL, const std::string &alwaysURL);

    OVLWindowServices services_;
    Gtk::Window window_;
    Gtk::Picture image_;
    Gtk::Label title_;
    Gtk::Label body_;
    Gtk::CheckButton disable_;
    Gtk::Label breaking_;
    OVLNewsItem current_;

  private:
    void fadeIn();

    OVLNewsItem imageItem_;
    Glib::RefPtr<Gdk::Texture> texture_;
    bool loading_ = false;
    int switchObserver_ = 0;
    bool updatingCheckBox_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
