// The review window script: the product id and the address cannot change what runs.

#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDStorePageScripts.hpp"
#include "Client/Server/VDUserManager.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each id goes through both steps: VDReviewPageAddress percent-encodes it into the format's {} and
// VDReviewWindowScript quotes the result. A quote in the id comes out as %22 and a backslash as
// %5C, so the expected script can hold c.address as it is, with no further escaping.
TEST(StorePageScripts, OutsideTextStaysInsideItsLiteral)
{
    struct Case {
        std::string productID;
        std::string address;
    };
    const std::string format = "http://127.0.0.1:5/review/?pid={}";
    const std::vector<Case> cases = {
        {"1234", "http://127.0.0.1:5/review/?pid=1234"},
        {"12\");alert(1);(\"", "http://127.0.0.1:5/review/?pid=12%22%29%3Balert%281%29%3B%28%22"},
        {"a&b=c d", "http://127.0.0.1:5/review/?pid=a%26b%3Dc%20d"},
        {"\\'\n", "http://127.0.0.1:5/review/?pid=%5C%27%0A"},
    };
    for (const auto &c : cases) {
        const auto address = VDReviewPageAddress(format, c.productID);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(VDReviewWindowScript(address),
                  "window.open(\"" + c.address +
                      "\",\"Review\",\"width=570,height=320,resizable=yes,status=no,titlebar=no,toolbar=no,"
                      "menubar=no,location=no\");");
    }
}

TEST(StorePageScripts, StringLiteralEscapes)
{
    EXPECT_EQ(VDJavaScriptStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // Angle brackets are escaped too, so that a literal placed inside an HTML script element
    // cannot close that element.
    EXPECT_EQ(VDJavaScriptStringLiteral("</script>\n"), "\"\\u003c/script\\u003e\\u000a\"");
    // The bytes e2 80 a8 are U+2028, which older JavaScript takes as a line end inside a string;
    // it is escaped, while the two bytes of U+00E9 pass unchanged.
    EXPECT_EQ(VDJavaScriptStringLiteral("x\xe2\x80\xa8y\xc3\xa9"), "\"x\\u2028y\xc3\xa9\"");
}

TEST(StorePageScripts, ReviewForGameRunsTheScriptInTheStoreView)
{
    std::vector<std::string> scripts;
    VDUserManager::Configuration configuration;
    VDUserManager users(std::move(configuration));
    users.reviewForGame("77"); // no store view yet: dropped
    users.setStoreScriptEvaluator([&](const std::string &script) { scripts.push_back(script); });
    users.reviewForGame("");
    users.reviewForGame("77");
    // Three calls leave one script: the first came before there was an evaluator, the second had
    // an empty id.
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], VDReviewWindowScript(VDReviewPageAddress(VDEndpoints::current()->review, "77")));
}

} // namespace
