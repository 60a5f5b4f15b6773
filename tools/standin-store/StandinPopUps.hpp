#pragma once
// The stand-in's pages that open windows with window.open: an opener page, a cart that talks
// to the client over "macClientBridge" (checkout, close, resize), pages of known size, an
// empty page and a page that closes its own window. All under "/popups/".

#include "tools/standin-store/StandinStore.hpp"

#include <string>

namespace OrvelleStandin {

class StandinPopUps {
  public:
    // The cart page's body, in CSS pixels.
    static constexpr int cartWidth = 640;
    static constexpr int cartHeight = 420;
    // The page of known size.
    static constexpr int knownWidth = 500;
    static constexpr int knownHeight = 300;

    explicit StandinPopUps(StandinStore &store);
    ~StandinPopUps();
    StandinPopUps(const StandinPopUps &) = delete;
    StandinPopUps &operator=(const StandinPopUps &) = delete;

    // "/popups/<name>/" on this store.
    std::string url(const std::string &name) const { return store_.url("/popups/" + name + "/"); }

  private:
    StandinStore &store_;
};

} // namespace OrvelleStandin
