#pragma once
// The launch chain's offer to move the application into the applications folder. Not
// installed: asks (a box stops later asking); on a loop-mounted image or read-only volume:
// insists, and refusing quits. A move copies the bundle into place (through the fixed
// replace program with an administrator's rights when the folder is not writable), removes
// the old copy, writes the desktop entry of the new place and relaunches from there.

#include "Client/Shell/VDMovePrompt.hpp"
#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VDMoveToApplications {
  public:
    static constexpr std::int64_t moveAnswer = 1000;
    static constexpr const char *detachArgument = "-detachLoopDevice";

    struct Actions {
        // Shows the prompt; answer(1000 for the move button, else 1001, suppression ticked).
        std::function<void(const VDMovePrompt &, std::function<void(std::int64_t, bool)>)> ask;
        // The running copy of the destination, when one runs.
        std::function<bool(const std::string &bundlePath)> isRunning;
        std::function<void(const std::string &bundlePath)> activateRunning;
        // Copies through the replace program; cancelled when the user refused the password.
        std::function<std::optional<Platform::Error>(const std::string &, const std::string &,
                                                     bool &cancelled)>
            authorisedCopy;
        std::function<void(const std::string &title)> showFailure;
        std::function<void(const std::string &bundlePath, const std::vector<std::string> &arguments)>
            relaunch;
        std::function<void(int status)> exit;
        std::function<void()> terminate;

        static Actions forApplication();
    };

    explicit VDMoveToApplications(Actions actions) : actions_(std::move(actions)) {}

    // The chain's step for the running bundle: done runs once when the chain goes on (not
    // when the process ends or relaunches).
    static void runForLaunchChain(std::function<void()> done);
    void run(const VDMoveFacts &facts, std::function<void()> done);

    // Where the desktop finds the application: $XDG_DATA_HOME/applications/<id>.desktop.
    static std::string desktopEntryPath();
    static std::optional<Platform::Error> writeDesktopEntry(const std::string &bundlePath);
    // In the relaunched copy: lets go of the loop device the old copy came from, when it is
    // this user's udisks loop.
    static void detachLoopDevice(const std::string &device);

  private:
    void answered(const VDMoveFacts &facts, const VDMovePrompt &prompt, std::int64_t answer, bool suppress,
                  std::function<void()> done);
    void move(const VDMoveFacts &facts, const VDMovePrompt &prompt, std::function<void()> done);

    Actions actions_;
};
