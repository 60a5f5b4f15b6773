#pragma once
// Where installation and play send their alerts. The alert facility implements it once it
// exists; until then the logging sink below stands in.

#include "Client/Install/VDInstallGame.hpp"
#include "Platform/Core/Error.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct VDInstallAlert {
    enum Style { Warning = 0, Informational = 1, Critical = 2 };
    std::string title;
    std::string message;
    // Empty: the platform's single OK button. Titles as shown, already looked up.
    std::vector<std::string> buttons;
    int style = Warning;
    // The game whose box shot is the icon, or none.
    std::shared_ptr<VDInstallGame> iconGame;
    // The button whose answer deletes something though its title does not say so (an "OK"
    // that deletes the game to reinstall it): never the one Enter gives.
    std::optional<std::size_t> destructiveButton = std::nullopt;
};

class VDInstallAlertSink {
public:
    virtual ~VDInstallAlertSink() = default;
    // The handler (when given) receives 1000, 1001 or 1002 on the main thread.
    virtual void show(const VDInstallAlert &alert, std::function<void(int)> handler = nullptr) = 0;
    // The facility's error alert.
    virtual void showWithError(const Platform::Error &error) = 0;

    // The sink in use: the one set, else one that only logs.
    static VDInstallAlertSink &current();
    static void setCurrent(std::shared_ptr<VDInstallAlertSink> sink);
};
