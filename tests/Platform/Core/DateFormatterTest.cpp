#include "Platform/Core/DateFormatter.hpp"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

class SystemTimeZone {
  public:
    explicit SystemTimeZone(const char *zone)
    {
        if (const char *previous = std::getenv("TZ"))
            previous_ = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~SystemTimeZone()
    {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> previous_;
};

} // namespace

// Whatever the system zone, a date the reader accepts is written as text the reader takes back
// as the same moment; zones of local mean time have offsets with seconds, and near the ends
// of the year range the local zone would push the year out of four digits.
TEST(HttpDateFormatter, EveryDateItReadsIsWrittenAsTextItReadsBack)
{
    const char *zones[] = {"UTC", "Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "Pacific/Kiritimati"};
    const char *texts[] = {
        "Sun, 06 Nov 1994 08:49:37 GMT",   "Mon, 01 Jan 999 00:00:00 GMT",
        "Mon, 01 Jan 0001 00:00:00 GMT",   "Fri, 31 Dec 9999 23:59:59 GMT",
        "Fri, 31 Dec 9999 23:00:00 -0030", "Wed, 01 Jan 1800 00:00:00 GMT+0:53:28",
        "Thu, 01 Jan 1970 00:00:00 +0130", "Mon, 01 Jan 1 1:30:00 +0130",
    };
    const auto formatter = Platform::DateFormatter::httpDate();
    for (const char *zone : zones) {
        SystemTimeZone system(zone);
        for (const char *text : texts) {
            const auto date = formatter.dateFromString(text);
            ASSERT_TRUE(date) << text;
            const std::string written = formatter.stringFromDate(*date);
            EXPECT_EQ(formatter.dateFromString(written), date) << zone << ": " << text << " -> " << written;
        }
    }
}

TEST(HttpDateFormatter, WritesFourDigitYearsAndTheFullOffset)
{
    struct Case {
        const char *zone;
        double seconds;
        const char *text;
    };
    const Case cases[] = {
        {"UTC", -30641760000, "Tue, 01 Jan 0999 00:00:00 GMT"},
        {"Europe/Berlin", -5364662400, "Wed, 01 Jan 1800 00:53:28 GMT+0:53:28"},
        {"Asia/Kolkata", 784111777, "Sun, 06 Nov 1994 14:19:37 GMT+5:30"},
        {"America/St_Johns", 253402300799, "Fri, 31 Dec 9999 20:29:59 GMT-3:30"},
        // The local year would be 10000 or 0: written in GMT instead.
        {"Asia/Kolkata", 253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
        {"America/St_Johns", -62135596800, "Mon, 01 Jan 0001 00:00:00 GMT"},
    };
    const auto formatter = Platform::DateFormatter::httpDate();
    for (const auto &c : cases) {
        SystemTimeZone system(c.zone);
        EXPECT_EQ(formatter.stringFromDate(Platform::Date{c.seconds}), c.text) << c.zone;
    }
}

TEST(HttpDateFormatter, RefusesMomentsOutsideFourDigitYearsAndBadOffsets)
{
    const char *texts[] = {
        "Mon, 01 Jan 0 0:0:00 +0130",      // before the year 1 in UTC
        "Sat, 01 Jan 0000 12:00:00 GMT",   // the year 0
        "Fri, 31 Dec 9999 23:59:59 -0100", // the year 10000 in UTC
        "Fri, 31 Dec 10000 00:00:00 GMT",  // five digits
        "Wed, 01 Jan 1800 00:00:00 GMT+0:53:60",
        "Wed, 01 Jan 1800 00:00:00 GMT+0:53:",
    };
    const auto formatter = Platform::DateFormatter::httpDate();
    for (const char *text : texts)
        EXPECT_FALSE(formatter.dateFromString(text)) << text;
}

// The C and POSIX locales have no date form of their own (theirs reads 12/13/26): dates are
// written in ISO 8601, and read back so.
TEST(LocalizedDateFormatter, LocalesWithoutADateFormWriteISO8601)
{
    SystemTimeZone zone("UTC0");
    const Platform::Date date{1797163200}; // 2026-12-13 12:00:00 UTC
    using Style = Platform::DateFormatter::Style;
    struct Case {
        Style date, time;
        const char *expected;
    };
    const Case cases[] = {{Style::Medium, Style::None, "2026-12-13"},
                          {Style::Medium, Style::Short, "2026-12-13 12:00"},
                          {Style::Medium, Style::Medium, "2026-12-13 12:00:00"},
                          {Style::None, Style::Short, "12:00"}};
    for (const char *locale : {"C", "POSIX", "C.UTF-8"})
        for (const auto &c : cases) {
            const auto formatter = Platform::DateFormatter::localized(c.date, c.time, locale);
            EXPECT_EQ(formatter.stringFromDate(date), c.expected) << locale;
            if (c.date != Style::None) {
                EXPECT_TRUE(formatter.dateFromString(c.expected)) << locale << " " << c.expected;
            }
        }
}
