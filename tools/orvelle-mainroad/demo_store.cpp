// orvelle-demo-store: the stand-in store with the whole catalogue for the demo: the home
// page, a demo game ("Main Road", made at start as a disk image), sign-in and sign-out, the
// launch answer and the whitelist. Prints its base URL on the first line of standard output,
// then serves until SIGINT or SIGTERM.
//   orvelle-demo-store [--port N]

#include "tools/orvelle-mainroad/MainRoadScenario.hpp"
#include "tools/standin-store/StandinCatalogue.hpp"
#include "tools/standin-store/StandinDownloads.hpp"
#include "tools/standin-store/StandinPopUps.hpp"
#include "tools/standin-store/StandinServe.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    long port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--port" && i + 1 < argc) {
            port = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: orvelle-demo-store [--port N]\n");
            return 2;
        }
    }
    OrvelleStandin::blockStopSignals();

    char pattern[] = "/tmp/orvelle-demo-store-XXXXXX";
    const char *work = mkdtemp(pattern);
    if (!work) {
        std::perror("orvelle-demo-store");
        return 1;
    }
    // The game plays until this file appears (or for at most 30 s).
    const std::filesystem::path gate = std::filesystem::path(work) / "quit-game";

    OrvelleStandin::StandinStore store;
    OrvelleStandin::XmlRpcEndpoint xmlrpc(store);
    OrvelleStandin::StandinDownloads downloads(store);
    OrvelleStandin::StandinCatalogue catalogue(store, xmlrpc);
    OrvelleStandin::StandinPopUps popups(store);
    Platform::Error error;
    const auto image = MainRoad::makeGameImage(std::filesystem::path(work) / "image", gate, &error);
    if (!image) {
        std::fprintf(stderr, "orvelle-demo-store: %s\n", error.message.c_str());
        return 1;
    }
    catalogue.addProduct({"3001", "Main Road"});
    const auto cleanUp = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    };
    // The offer's download address names the port, known once the store listens.
    const auto offer = [&] { MainRoad::offerDemo(downloads, xmlrpc, *image, "3001", "Main Road"); };
    return OrvelleStandin::serveUntilStopped(store, static_cast<std::uint16_t>(port), "orvelle-demo-store",
                                             cleanUp, offer);
}
