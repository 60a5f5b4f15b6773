#pragma once
// A demo download that keeps running while a test looks at what shows it (the progress
// panel): the store's "Get the demo" of a product, its file held halfway until finish().

#include "tools/standin-store/StandinDownloads.hpp"

#include <functional>
#include <string>

class VDUIController;


namespace OrvelleTest {

class WindowDriver;

class HeldDemoDownload {
  public:
    explicit HeldDemoDownload(OrvelleStandin::StandinDownloads &downloads) : downloads_(downloads) {}
    ~HeldDemoDownload() { finish(); }
    HeldDemoDownload(const HeldDemoDownload &) = delete;
    HeldDemoDownload &operator=(const HeldDemoDownload &) = delete;

    // From now on the store holds game files after their first chunk (their chunk lists come
    // at once).
    void holdBack();
    // Home, the product's tile and "Get the demo", clicked; answers once the progress panel
    // has slid in. `waitForPage` waits for a store page by its path.
    bool start(VDUIController &controller, WindowDriver &driver, const std::string &productID,
               const std::function<bool(const std::string &path)> &waitForPage);
    // The rest of the file comes at once.
    void finish();
    // The rest of the file comes, the progress panel goes, and the ready demo's question about
    // its archive is answered Keep by a click.
    bool finishAndKeep(VDUIController &controller, double patience);

  private:
    OrvelleStandin::StandinDownloads &downloads_;
};

} // namespace OrvelleTest
