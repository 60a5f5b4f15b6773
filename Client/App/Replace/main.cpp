// orvelle-replace: the one program the application runs with an administrator's rights, to
// put a bundle into a folder the user cannot write:
//   orvelle-replace copy -- SOURCE DESTINATION
//       a copy of the user's bundle SOURCE becomes DESTINATION: only the application itself,
//       none of whose links leads out of it
//   orvelle-replace swap VERSION SIGNATURE -- ARCHIVE INSTALLED
//       the update in the signed archive replaces INSTALLED, which is kept as .previous
//   orvelle-replace destinations
//       prints the destinations it accepts
// DESTINATION and INSTALLED must be among the bundles this program was built to install. An
// update is checked anew here: its archive is copied where only root writes and must carry
// the installed copy's signature, identifier and the announced VERSION, newer than its own.
// The user's files are read with her rights only (pkexec names her); what lands is root's,
// with no set-uid or set-gid bits, and no link is followed on the way.

#include "Client/Foundation/VDVersionComparator.hpp"
#include "Platform/System/RootBundleReplacer.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Fixed at build time, never taken from the caller: the configured install folder's bundle
// and the system Applications folder's.
const std::vector<std::string> destinations = {ORVELLE_INSTALLED_BUNDLE, ORVELLE_SYSTEM_APPLICATIONS_BUNDLE};

int usage()
{
    std::fprintf(stderr, "usage: orvelle-replace copy -- SOURCE DESTINATION\n"
                         "       orvelle-replace swap VERSION SIGNATURE -- ARCHIVE INSTALLED\n"
                         "       orvelle-replace destinations\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments == std::vector<std::string>{"destinations"}) {
        for (const std::string &destination : destinations)
            std::printf("%s\n", destination.c_str());
        return 0;
    }
    const bool copy = arguments.size() == 4 && arguments[0] == "copy" && arguments[1] == "--";
    const bool swap = arguments.size() == 6 && arguments[0] == "swap" && arguments[3] == "--";
    if (!copy && !swap)
        return usage();

    std::string why;
    auto caller = Platform::CallerFileAccess::ofCaller(why);
    if (!caller) {
        std::fprintf(stderr, "orvelle-replace: %s\n", why.c_str());
        return 1;
    }
    const Platform::RootBundleReplacer replacer(
        destinations, ORVELLE_CLIENT_BUNDLE_ID, std::move(*caller),
        [](std::string_view a, std::string_view b) {
            return VDVersionComparator::defaultComparator().compareVersion(a, b);
        });
    const auto error = copy ? replacer.copy(arguments[2], arguments[3])
                            : replacer.update({arguments[4], arguments[1], arguments[2]}, arguments[5]);
    if (error) {
        std::fprintf(stderr, "orvelle-replace: %s\n", error->message.c_str());
        return 1;
    }
    return 0;
}
