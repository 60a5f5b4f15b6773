/*
 * Feeds the codec hand-built replies and its own encoded output. One test shows that nested arrays
 * decode at a moderate depth but are refused with an error at an extreme one; the other sends
 * dates through text and back, expecting whole seconds held within the years 1 to 9999.
 */
#include "Platform/Net/XmlRpcCodec.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using Platform::Date;
using Platform::Value;
using Platform::XmlRpcCodec;

namespace {

// A response whose value is an array inside an array … `levels` deep.
std::string nestedResponse(int levels)
{
    // Both strings grow by one array per level, so the tags stay balanced: two levels give [[7]].
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<value><array><data>";
        close += "</data></array></value>";
    }
    return "<methodResponse><params><param>" + open + "<value><int>7</int></value>" + close +
           "</param></params></methodResponse>";
}

// Date{-1} stands for a reply that failed or held no date. No expected value in the table equals
// it, so such a failure cannot pass unnoticed.
Date dateOnce(const Date &date)
{
    auto reply = XmlRpcCodec::decodeResponse(XmlRpcCodec::encodeResponse(Value(date)));
    EXPECT_TRUE(reply) << reply.error().message;
    return reply ? reply->value.date().value_or(Date{-1}) : Date{-1};
}

} // namespace

TEST(XmlRpcCodecTest, NestingIsBoundedNotFollowed)
{
    auto shallow = XmlRpcCodec::decodeResponse(nestedResponse(40));
    ASSERT_TRUE(shallow);
    const Value *inner = &shallow->value;
    // Each step enters the only element of one array, so 40 steps end at the integer. The pointer
    // reaches into shallow, which has to stay alive.
    for (int i = 0; i < 40; ++i)
        inner = &(*inner->array())[0];
    EXPECT_EQ(inner->integerValue(), 7);

    // About 2 MB of reply: followed, it would exhaust the stack.
    auto deep = XmlRpcCodec::decodeResponse(nestedResponse(100000));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().domain, XmlRpcCodec::errorDomain);
}

TEST(XmlRpcCodecTest, EveryDateReadsBackAsWritten)
{
    // Seconds since 1970 of a few calendar moments.
    constexpr double year1 = -62135596800.0;      // 0001-01-01T00:00:00
    constexpr double year999 = -30641760000.0;    // 0999-01-01T00:00:00
    constexpr double year1000 = -30610224000.0;   // 1000-01-01T00:00:00
    constexpr double lastOf9999 = 253402300799.0; // 9999-12-31T23:59:59
    // The fraction .75 is lost because the text holds whole seconds. Dates 400 days beyond either
    // end come back as that end, and NaN, which cannot be ordered against the limits, becomes 0.
    // All expected values are whole numbers a double holds exactly, so they can be compared with
    // EXPECT_EQ.
    const struct {
        const char *name;
        double written;
        double read;
    } cases[] = {
        {"an ordinary date", 1704067200.0, 1704067200.0},
        {"a fraction is dropped", 1704067200.75, 1704067200.0},
        {"the first year", year1, year1},
        {"a three-digit year", year999, year999},
        {"the first four-digit year", year1000, year1000},
        {"the last moment of 9999", lastOf9999, lastOf9999},
        {"past the last year: the latest date", lastOf9999 + 86400.0 * 400, lastOf9999},
        {"before the first year: the earliest date", year1 - 86400.0 * 400, year1},
        {"infinitely late", std::numeric_limits<double>::infinity(), lastOf9999},
        {"not a number: the epoch", std::nan(""), 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dateOnce(Date{c.written}).secondsSince1970, c.read);
    }
}
