/*
 * Checks the shared date formatters: HTTP dates are parsed with the zone they carry, output uses
 * the system zone, and a formatter is made once even if threads ask for it together. Formatters
 * and the TZ variable outlive a test, so the test that changes the zone removes it again at its
 * end.
 */
#include "Client/Foundation/Veridane.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <thread>

using namespace Veridane;

TEST(Veridane, HttpDatesParseWithTheirOwnZone)
{
    struct Case {
        const char *text;
        std::optional<double> seconds;
    };
    // The accepted rows all name one instant. EST is five hours behind, so 03:49:37 there is
    // 08:49:37 GMT, and taking 5:30 from 14:19:37 gives the same time.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sun, 06 Nov 1994 08:49:37 UTC", 784111777},
        {"Sun, 06 Nov 1994 09:49:37 GMT+1", 784111777},
        {"Sun, 06 Nov 1994 03:49:37 EST", 784111777},
        {"Sun, 06 Nov 1994 14:19:37 +0530", 784111777},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},     // no zone
        {"Sun, 06 Nov 1994 08:49:37 XYZ", std::nullopt}, // unknown zone
        {"Dim, 06 nov 1994 08:49:37 GMT", std::nullopt}, // names are English only
        {"garbage", std::nullopt},
    };
    const auto &formatter = sharedURLModDateFormatter();
    EXPECT_EQ(&formatter, &sharedURLModDateFormatter());
    for (const auto &c : cases) {
        const auto date = formatter.dateFromString(c.text);
        EXPECT_EQ(date.has_value(), c.seconds.has_value()) << c.text;
        if (date && c.seconds) {
            EXPECT_EQ(date->secondsSince1970, *c.seconds) << c.text;
        }
    }
}

TEST(Veridane, FormattersRoundTripInTheSystemZone)
{
    // The date below is 22:13:20 UTC, and Berlin is one hour ahead in November, hence 23:13:20. A
    // formatter that an earlier test already made has to follow the new zone too.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const Platform::Date date{1700000000};
    EXPECT_EQ(sharedURLModDateFormatter().stringFromDate(date), "Tue, 14 Nov 2023 23:13:20 GMT+1");
    EXPECT_EQ(sharedURLModDateFormatter().dateFromString(sharedURLModDateFormatter().stringFromDate(date)), date);
    EXPECT_EQ(sharedDownloaderDateFormatter().stringFromDate(date), "231114231320");
    EXPECT_EQ(sharedDownloaderDateFormatter().dateFromString("231114231320"), date);
    // One digit too many makes the whole text invalid; it is not cut off.
    EXPECT_FALSE(sharedDownloaderDateFormatter().dateFromString("2311142313201"));
    EXPECT_FALSE(sharedLastPlayedDateFormatter().stringFromDate(date).empty());
    EXPECT_NE(sharedExpirationDateFormatter().stringFromDate(date), sharedLastPlayedDateFormatter().stringFromDate(date));
    unsetenv("TZ");
    tzset();
}

TEST(Veridane, SharedFormattersAreMadeOnceAcrossThreads)
{
    // The vector has its full size from the start and a thread writes just its own element, so no
    // lock is needed. The joins come before the reading.
    std::vector<const Platform::DateFormatter *> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &sharedExpirationDateFormatter(); });
    for (auto &t : threads)
        t.join();
    for (auto *f : seen)
        EXPECT_EQ(f, seen.front());
}
