#pragma once
// Starts and stops the background helper: its bundle inside the application's PlugIns,
// run with {"-command", command}. Always deferred to the main loop, so any thread may ask.

#include <functional>
#include <string>
#include <vector>

class VDHelperLauncher {
  public:
    using Launch =
        std::function<void(const std::string &bundlePath, const std::vector<std::string> &arguments)>;

    // The workspace launch of the main bundle's helper.
    static VDHelperLauncher &shared();
    VDHelperLauncher(std::string helperBundlePath, Launch launch);

    // "<main bundle>/Contents/PlugIns/Orvelle Helper.app"; empty when not run from a bundle.
    static std::string mainHelperBundlePath();

    void launchHelperWithCommand(const std::string &command);
    void startHelper() { launchHelperWithCommand("start"); }
    void stopHelper() { launchHelperWithCommand("stop"); }

    // The chain's step after the start-up connection: before the first orderly quit
    // ("AppFirstLaunch") the helper's quarantine marks go; then, with "OVLHelper" on, start.
    void removeQuarantineAndStartHelper();

  private:
    std::string bundlePath_;
    Launch launch_;
};
