/*
 * Turns the account's raw values into localized button and panel texts, with negative points and
 * balances shown as zero. Localized patterns are handed to snprintf as format strings, so a
 * translation must keep the same conversions in the same order. The rewards patterns pass through
 * wide first and then format, because their numbers are 64-bit.
 */
#include "Client/MainWindow/VDAccountToolbarTexts.hpp"

#include "Platform/Core/StringsTable.hpp"
#include "Platform/System/Ed25519.hpp"

#include <algorithm>
#include <cstdio>
#include <glib.h>

namespace {

std::string format(const std::string &pattern, long long first, long long second = 0)
{
    // A longer result is cut to 255 bytes. A pattern with one conversion ignores the second
    // argument.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), first, second);
    return buffer;
}

// The catalogue's "%d" patterns, read with 64-bit arguments.
std::string wide(std::string pattern)
{
    // Steps over the four characters just inserted before searching on.
    for (std::size_t at = 0; (at = pattern.find("%d", at)) != std::string::npos; at += 4)
        pattern.replace(at, 2, "%lld");
    return pattern;
}

// Continues after the inserted text, so a replacement is not searched again. The searched text
// must not be empty, since an empty one matches at any position.
void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

} // namespace

namespace VDAccountToolbarTexts {

std::optional<std::string> displayName(const std::string &name64)
{
    auto bytes = Platform::Ed25519::base64Decode(name64);
    if (!bytes)
        return std::nullopt;
    // With a length given, a zero byte inside the name also fails the check and leads to the
    // fallback name.
    if (!g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr))
        return Platform::localizedString("My Account");
    return bytes;
}

VDRewardsPanelTexts rewards(std::int64_t points, std::int64_t pointSetting)
{
    points = std::max<std::int64_t>(points, 0);
    VDRewardsPanelTexts texts;
    texts.buttonTitle = std::to_string(points);
    // Zero and negative settings differ in the message alone; both return before pointsLine and
    // progress are set. This also keeps zero out of the division below.
    if (pointSetting < 1) {
        texts.message = Platform::localizedString(
            pointSetting < 0 ? "Rewards are not available at this time."
                             : "The Rewards Program will begin with your next purchase.");
        return texts;
    }
    texts.pointsLine =
        format(wide(Platform::localizedString(points == 1 ? "%d Point" : "%d Points")), points);
    texts.progress = std::min(1.0, static_cast<double>(points) / static_cast<double>(pointSetting));
    const auto missing = pointSetting - points;
    // The reward is a twentieth of the setting, rounded down. With a setting of 100 and 60 points,
    // progress is 0.6, 40 points are missing and the reward is 5.
    const auto reward = pointSetting / 20;
    if (missing < 1)
        texts.message = Platform::localizedString("You have earned enough points for a reward!");
    else
        texts.message = format(
            wide(Platform::localizedString(missing == 1 ? "%d point away from earning a $%d USD reward!"
                                                        : "%d points away from earning a $%d USD reward!")),
            missing, reward);
    return texts;
}

VDWalletTexts wallet(double balance)
{
    // With 0.0f as the first argument a NaN balance becomes zero too, because the comparison with
    // it fails.
    const float amount = std::max(0.0f, static_cast<float>(balance));
    char title[64];
    std::snprintf(title, sizeof title, "%.02f", static_cast<double>(amount));
    VDWalletTexts texts;
    texts.buttonTitle = title;
    if (amount == 0.0f) {
        replaceAll(texts.buttonTitle, "0.00", "0");
        texts.message = Platform::localizedString(
            "Your wallet is empty. You may add funds to your wallet at any time (not required).");
        replaceAll(texts.message, "$0.00", "$0");
        return texts;
    }
    char message[512];
    std::snprintf(message, sizeof message,
                  Platform::localizedString(
                      "Your wallet balance is $%.02f USD. The balance can be applied to future purchases.")
                      .c_str(),
                  static_cast<double>(amount));
    texts.message = message;
    return texts;
}

std::optional<std::string> cartCount(const std::optional<std::string> &count)
{
    if (!count || count->empty() || *count == "0")
        return std::nullopt;
    return count;
}

} // namespace VDAccountToolbarTexts
