// orvelle-standin-store: the local stand-in store as a program, for the demo.
//   orvelle-standin-store [--port N] [--root FOLDER] [--update-folder FOLDER]
// The update folder is the one the build signs the next version into (build/update-fixture);
// without it the feed offers the built version, so the client finds itself up to date.
// Prints its base URL on the first line of standard output, then serves until SIGINT or
// SIGTERM.

#include "tools/standin-store/StandinCrashReports.hpp"
#include "tools/standin-store/StandinHelperPages.hpp"
#include "tools/standin-store/StandinManuals.hpp"
#include "tools/standin-store/StandinServe.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/StandinUpdates.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage(const char *message)
{
    std::fprintf(stderr,
                 "orvelle-standin-store: %s\nusage: orvelle-standin-store [--port N] [--root FOLDER]\n",
                 message);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long port = 0;
    std::string root;
    std::string updateFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--port" || arg == "--root" || arg == "--update-folder") && i + 1 >= argc)
            return usage(("missing value for " + arg).c_str());
        if (arg == "--port") {
            char *end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535)
                return usage("the port must be a number from 0 to 65535");
        } else if (arg == "--root") {
            root = argv[++i];
        } else if (arg == "--update-folder") {
            updateFolder = argv[++i];
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }

    // Block the stop signals before the server threads start, so they inherit the mask and
    // only sigwait below sees them.
    OrvelleStandin::blockStopSignals();

    OrvelleStandin::StandinStore store;
    OrvelleStandin::XmlRpcEndpoint xmlrpc(store);
    OrvelleStandin::StandinCrashReports crashReports(store);
    OrvelleStandin::StandinHelperPages::install(store);
    OrvelleStandin::StandinManuals manuals(store);
    OrvelleStandin::StandinUpdates updates(store);
    if (!updateFolder.empty()) {
        if (!updates.offerFolder(updateFolder))
            return usage("the update folder holds no signed update");
    } else {
        OrvelleStandin::StandinUpdateItem current;
        current.version = current.shortVersion = ORVELLE_VERSION_STRING;
        current.fileName = "Orvelle-" + current.version + ".tar.gz";
        updates.setItems({current});
    }
    if (!root.empty())
        store.files("/", root);
    return OrvelleStandin::serveUntilStopped(store, static_cast<std::uint16_t>(port),
                                             "orvelle-standin-store");
}
