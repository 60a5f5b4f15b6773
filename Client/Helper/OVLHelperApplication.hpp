#pragma once
// The helper program put together: its delegate, news manager and windows, and the
// network services they use. The windows are made when the news manager first shows an
// item: a helper that shows none never starts the toolkit's display. Lives on the main thread
// for the life of the process.

#include "Client/Helper/OVLHelperCommandLine.hpp"

#include <functional>
#include <memory>
#include <string>

class Orvelle_HelperAppDelegate;
class OVLNewsManager;
class OVLLazyNewsWindow;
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
        // Makes the toolkit ready for windows, before the first window is made.
        std::function<void()> prepareWindows;
    };

    explicit OVLHelperApplication(Options options);
    ~OVLHelperApplication();

    void start(const OVLHelperCommandLine &commandLine);
    void terminate();

    Orvelle_HelperAppDelegate &delegate() { return *delegate_; }
    OVLNewsManager &newsManager() { return *newsManager_; }

  private:
    Options options_;
    std::shared_ptr<Platform::HttpClient> http_;
    std::unique_ptr<Orvelle_HelperAppDelegate> delegate_;
    std::unique_ptr<OVLNewsManager> newsManager_;
    std::unique_ptr<OVLLazyNewsWindow> newsWindow_;
    std::unique_ptr<OVLLazyNewsWindow> promoWindow_;
    bool terminated_ = false;
};
