#pragma once
// Checks that a game can start on this machine and starts it; runs on the main operation
// queue and hands [game, launched 1 or 0] to its completion selector.

#include "Client/Install/VDOperation.hpp"

#include <optional>
#include <string>

class VDPlayOperation final : public VDOperation {
public:
    using VDOperation::VDOperation;
    void main() override;

    bool launchGameAtPath(const std::string &path, std::optional<Platform::Error> *error);
    static void displayMinSysVersFailureAlertForAppAtPath(const std::string &path, const std::string &appTitle);

private:
    void launchFailed(const std::optional<Platform::Error> &error, int style);
};
