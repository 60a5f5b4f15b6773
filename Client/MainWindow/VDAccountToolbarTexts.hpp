#pragma once
// What the account toolbar's buttons and panels say, from the account's numbers. Pure, so the
// texts are tested without a window.

#include <cstdint>
#include <optional>
#include <string>

struct VDRewardsPanelTexts {
    std::string buttonTitle;
    // None: no points line and no progress bar (the programme has not started or is off).
    std::optional<std::string> pointsLine;
    std::optional<double> progress;
    std::string message;
};

struct VDWalletTexts {
    std::string buttonTitle;
    std::string message;
};

namespace VDAccountToolbarTexts {

// The shown name of a base64 name: none when it does not decode; "My Account" when the
// bytes are not UTF-8.
std::optional<std::string> displayName(const std::string &name64);
VDRewardsPanelTexts rewards(std::int64_t points, std::int64_t pointSetting);
VDWalletTexts wallet(double balance);
// The cart's count from what a store page sent; none (or "0") hides the cart.
std::optional<std::string> cartCount(const std::optional<std::string> &count);

} // namespace VDAccountToolbarTexts
