// orvelle-replace: the one program the application runs with an administrator's rights, to
// put a bundle into a folder the user cannot write:
//   orvelle-replace copy -- SOURCE DESTINATION   a copy of SOURCE becomes DESTINATION
//   orvelle-replace swap -- NEW INSTALLED        a copy of NEW replaces INSTALLED, kept as .previous
//   orvelle-replace destinations                 prints the destinations it accepts
// DESTINATION must be one of the bundles this program was built to install; the copy is
// root's, with no set-uid or set-gid bits, and no link is followed on the way.

#include "Platform/System/RootBundleReplacer.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Fixed at build time, never taken from the caller: the configured install folder's bundle
// and the system Applications folder's.
const std::vector<std::string> destinations = {ORVELLE_INSTALLED_BUNDLE, ORVELLE_SYSTEM_APPLICATIONS_BUNDLE};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "destinations") {
        for (const std::string &destination : destinations)
            std::printf("%s\n", destination.c_str());
        return 0;
    }
    if (argc != 5 || std::string(argv[2]) != "--") {
        std::fprintf(stderr, "usage: orvelle-replace copy|swap -- SOURCE DESTINATION\n");
        return 2;
    }
    const std::string mode = argv[1], source = argv[3], destination = argv[4];
    if (mode != "copy" && mode != "swap") {
        std::fprintf(stderr, "orvelle-replace: unknown mode %s\n", mode.c_str());
        return 2;
    }
    const Platform::RootBundleReplacer replacer(destinations);
    const auto error = replacer.replace(
        mode == "swap" ? Platform::RootBundleReplacer::Mode::Swap : Platform::RootBundleReplacer::Mode::Copy,
        source, destination);
    if (error) {
        std::fprintf(stderr, "orvelle-replace: %s\n", error->message.c_str());
        return 1;
    }
    return 0;
}
