// orvelle-replace: the one program the application runs with an administrator's rights, to
// put a bundle into a folder the user cannot write:
//   orvelle-replace copy -- SOURCE DESTINATION   a copy of SOURCE becomes DESTINATION
//   orvelle-replace swap -- NEW INSTALLED        NEW replaces INSTALLED, kept as .previous
// Both go through a hidden sibling and a rename, so a failure leaves DESTINATION as it was.

#include "Platform/System/BundleCopier.hpp"
#include "Platform/System/UpdateInstaller.hpp"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 5 || std::string(argv[2]) != "--") {
        std::fprintf(stderr, "usage: orvelle-replace copy|swap -- SOURCE DESTINATION\n");
        return 2;
    }
    const std::string mode = argv[1], source = argv[3], destination = argv[4];
    if (auto error = Platform::BundleCopier::checkReplaceArguments(source, destination)) {
        std::fprintf(stderr, "orvelle-replace: %s\n", error->message.c_str());
        return 2;
    }
    std::optional<Platform::Error> error;
    if (mode == "copy") {
        error = Platform::BundleCopier::copyIntoPlace(source, destination);
    } else if (mode == "swap") {
        Platform::UpdateInstaller::Host host;
        host.bundlePath = destination;
        error = Platform::UpdateInstaller::swap(source, host);
    } else {
        std::fprintf(stderr, "orvelle-replace: unknown mode %s\n", mode.c_str());
        return 2;
    }
    if (error) {
        std::fprintf(stderr, "orvelle-replace: %s\n", error->message.c_str());
        return 1;
    }
    return 0;
}
