#pragma once
// The helper program put together: its delegate, news manager and windows, and the
// network services they use. Lives on the main thread for the life of the process.

#include "Client/Helper/OVLHelperCommandLine.hpp"

#include <functional>
#include <memory>
#include <string>

class Orvelle_HelperAppDelegate;
class OVLNewsManager;
class OVLHelperWindowController;
class OVLPromoWindowController;
namespace Platform {
class HttpClient;
}

class OVLHelperApplication {
  public:
    struct Options {
        std::string ownBundlePath;
        std::function<void()> quit;
        std::uint16_t port = 11155;
        double watcherDelay = 3;
        double stopWatchInterval = 300;
    };

    explicit OVLHelperApplication(Options options);
    ~OVLHelperApplication();

    void start(const OVLHelperCommandLine &commandLine);
    void terminate();

    Orvelle_HelperAppDelegate &delegate() { return *delegate_; }
    OVLNewsManager &newsManager() { return *newsManager_; }
    OVLHelperWindowController &newsWindow() { return *newsWindow_; }
    OVLPromoWindowController &promoWindow() { return *promoWindow_; }

  private:
    Options options_;
    std::shared_ptr<Platform::HttpClient> http_;
    std::unique_ptr<Orvelle_HelperAppDelegate> delegate_;
    std::unique_ptr<OVLNewsManager> newsManager_;
    std::unique_ptr<OVLHelperWindowController> newsWindow_;
    std::unique_ptr<OVLPromoWindowController> promoWindow_;
    bool terminated_ = false;
};
