#pragma once
// The stand-in store's start page: the launch answer ("X-OVLCLIENT-RESULT" 1 = online, an
// empty "X-OVLCLIENT-UID" = nobody signed in) and a script that greets the client through
// the "macClientBridge" script handler.

#include "tools/standin-store/StandinResponse.hpp"

namespace OrvelleStandin {

class StandinHomePage {
public:
    static StandinResponse response();
};

} // namespace OrvelleStandin
