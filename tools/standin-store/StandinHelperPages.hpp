#pragma once
// What the store offers the background helper: the news feed, the pictures it names, the
// addresses its windows report to, and a page whose "Install in Orvelle" button asks the
// helper's local endpoint, from an ordinary browser, to install a product.

#include "tools/standin-store/StandinStore.hpp"

#include <cstdint>

namespace OrvelleStandin {

class StandinHelperPages {
  public:
    static constexpr std::uint16_t helperPort = 11155;
    static constexpr const char *installProductID = "1001";

    // Routes "/helper/news.json", "/helper/promo/", "/helper/report/" and "/helper/install".
    static void install(StandinStore &store, std::uint16_t helperPortNumber = helperPort);
    static std::string newsFeed(const StandinStore &store);
};

} // namespace OrvelleStandin
