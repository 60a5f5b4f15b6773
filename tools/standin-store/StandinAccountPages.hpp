#pragma once
// The store's account and information pages the client's menus open (sign-in for a signed-in
// user, account, wishlist, reviews, order history, last order, release notes, tester,
// support), its search page, which shows the query as it arrived, and the feedback endpoint.
// Every request stays in the store's request log, raw query and body included.

#include "tools/standin-store/StandinStore.hpp"

namespace OrvelleStandin {

class StandinAccountPages {
  public:
    static void install(StandinStore &store);
};

} // namespace OrvelleStandin
