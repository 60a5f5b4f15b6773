// The account toolbar's texts: rewards, wallet, the shown name and the cart's count.

#include "Client/MainWindow/VDAccountToolbarTexts.hpp"
#include "Client/Server/VDStorePageScripts.hpp"

#include <gtest/gtest.h>

namespace {

// Pins the toolbar's wording and number formats by calling the text functions directly with fixed
// values. Rewards and wallet run through tables of input and expected text; names, cart counts and
// the cart script are checked one by one. An empty optional means that there is no such text or
// value.
TEST(AccountToolbarTexts, Rewards)
{
    struct Case {
        std::int64_t points, setting;
        const char *title;
        std::optional<std::string> pointsLine;
        std::optional<double> progress;
        const char *message;
    };
    // The dollars are a twentieth of the setting, rounded down: 1000 gives $50, 30 gives $1.
    // Negative points count as 0, progress stops at 1.0, and a setting of 0 or -1 leaves out
    // points line and progress.
    const std::vector<Case> cases = {
        {150, 1000, "150", "150 Points", 0.15, "850 points away from earning a $50 USD reward!"},
        {999, 1000, "999", "999 Points", 0.999, "1 point away from earning a $50 USD reward!"},
        {1200, 1000, "1200", "1200 Points", 1.0, "You have earned enough points for a reward!"},
        {1, 30, "1", "1 Point", 1.0 / 30, "29 points away from earning a $1 USD reward!"},
        {-5, 100, "0", "0 Points", 0.0, "100 points away from earning a $5 USD reward!"},
        {40, 0, "40", {}, {}, "The Rewards Program will begin with your next purchase."},
        {40, -1, "40", {}, {}, "Rewards are not available at this time."},
    };
    for (const auto &c : cases) {
        const auto texts = VDAccountToolbarTexts::rewards(c.points, c.setting);
        const std::string where = std::to_string(c.points) + "/" + std::to_string(c.setting);
        EXPECT_EQ(texts.buttonTitle, c.title) << where;
        EXPECT_EQ(texts.pointsLine, c.pointsLine) << where;
        // This has to be an ASSERT, because the block below dereferences texts.progress.
        ASSERT_EQ(texts.progress.has_value(), c.progress.has_value()) << where;
        if (c.progress) {
            EXPECT_NEAR(*texts.progress, *c.progress, 1e-9) << where;
        }
        EXPECT_EQ(texts.message, c.message) << where;
    }
}

TEST(AccountToolbarTexts, Wallet)
{
    struct Case {
        double balance;
        const char *title;
        const char *message;
    };
    // Zero and negative balances share the bare title "0"; a positive one gets two decimals, so
    // 12.5 reads 12.50.
    const std::vector<Case> cases = {
        {0, "0", "Your wallet is empty. You may add funds to your wallet at any time (not required)."},
        {-3, "0", "Your wallet is empty. You may add funds to your wallet at any time (not required)."},
        {12.5, "12.50", "Your wallet balance is $12.50 USD. The balance can be applied to future purchases."},
        {100, "100.00",
         "Your wallet balance is $100.00 USD. The balance can be applied to future purchases."},
    };
    for (const auto &c : cases) {
        const auto texts = VDAccountToolbarTexts::wallet(c.balance);
        EXPECT_EQ(texts.buttonTitle, c.title) << c.balance;
        EXPECT_EQ(texts.message, c.message) << c.balance;
    }
}

TEST(AccountToolbarTexts, NameAndCart)
{
    EXPECT_EQ(VDAccountToolbarTexts::displayName("QWRh"), std::optional<std::string>("Ada"));
    EXPECT_EQ(VDAccountToolbarTexts::displayName("w6lsw6g="), std::optional<std::string>("\u00e9l\u00e8"));
    // Bytes that are no UTF-8 text.
    EXPECT_EQ(VDAccountToolbarTexts::displayName("//79"), std::optional<std::string>("My Account"));
    // Undecodable input gives no name at all, while decoded bytes that are not UTF-8 fall back to
    // "My Account".
    EXPECT_EQ(VDAccountToolbarTexts::displayName("not base64!"), std::nullopt);

    EXPECT_EQ(VDAccountToolbarTexts::cartCount(std::nullopt), std::nullopt);
    EXPECT_EQ(VDAccountToolbarTexts::cartCount("0"), std::nullopt);
    EXPECT_EQ(VDAccountToolbarTexts::cartCount(""), std::nullopt);
    EXPECT_EQ(VDAccountToolbarTexts::cartCount("3"), std::optional<std::string>("3"));
}

TEST(AccountToolbarTexts, CartScriptKeepsTheAddressAString)
{
    const auto script = VDCartWindowScript("http://127.0.0.1/cart/\");alert(1);//");
    // rfind from position 0 can match only at the start, so this is a prefix test. The quote
    // inside the address must come out escaped, or it would end the string and the rest would run
    // as script.
    EXPECT_EQ(script.rfind("window.open(\"http://127.0.0.1/cart/\\\");alert(1);//\",\"Checkout\",", 0), 0u)
        << script;
}

} // namespace
