/*
 * Turns dates into text and back in three forms: the HTTP date with its zone, a twelve-digit time
 * stamp, and a date or time in the manner of a named locale. Each factory picks a pattern and a
 * locale handle, which the formatter then owns. The HTTP form adds zone text written by
 * gmtZoneText and read by zoneOffset, so the two must keep to the same syntax. The other forms
 * carry no zone and mean the process's local time. Fractions of a second are lost in writing.
 */
#include "Platform/Core/DateFormatter.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <time.h>

namespace Platform {

namespace {

// Each call makes a new handle, which the caller must free or hand to a DateFormatter. The C
// locale keeps day and month names English whatever the user's language.
locale_t posixLocale()
{
    return newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
}

std::string formatTm(const char *pattern, const std::tm &tm, locale_t locale)
{
    char buffer[256];
    // strftime returns 0 when the result does not fit, and the buffer's contents are then
    // undefined. Building the string from the count gives empty text in that case, as it does for
    // an empty pattern.
    const std::size_t n = strftime_l(buffer, sizeof buffer, pattern, &tm, locale);
    return std::string(buffer, n);
}

std::tm localTm(const Date &date)
{
    // Floor rather than a plain cast, so that times before 1970 round the same way as later ones:
    // -0.5 becomes -1, where a cast would give 0.
    const time_t seconds = static_cast<time_t>(std::floor(date.secondsSince1970));
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

std::tm utcTm(const Date &date)
{
    const time_t seconds = static_cast<time_t>(std::floor(date.secondsSince1970));
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    return tm;
}

// Reads exactly count digits and moves pos past them. On failure pos and value are left part-way,
// so callers give up instead of trying another form.
bool parseDigits(std::string_view text, std::size_t &pos, std::size_t count, int &value)
{
    value = 0;
    for (std::size_t i = 0; i < count; ++i, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
            return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

// Seconds east of UTC for the zone text, or nullopt.
std::optional<long> zoneOffset(std::string_view zone)
{
    struct Named {
        const char *name;
        int hours;
    };
    static constexpr Named named[] = {{"GMT", 0},  {"UTC", 0},  {"UT", 0},   {"Z", 0},
                                      {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                      {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const auto &n : named)
        if (zone == n.name)
            return n.hours * 3600L;
    // With a GMT or UTC prefix the hour has one or two digits and minutes need a colon; without it
    // exactly four digits follow the sign. So "+0530" gives 5 * 3600 + 30 * 60 = 19800, while
    // "GMT+0530" and "+05:30" are refused.
    const bool prefixed = zone.rfind("GMT", 0) == 0 || zone.rfind("UTC", 0) == 0;
    std::size_t pos = prefixed ? 3 : 0;
    // Catches empty text too, so a date without a zone is refused, not taken as GMT.
    if (pos >= zone.size() || (zone[pos] != '+' && zone[pos] != '-'))
        return std::nullopt;
    const long sign = zone[pos] == '-' ? -1 : 1;
    ++pos;
    int hours = 0, minutes = 0, seconds = 0;
    const std::size_t digits = zone.size() - pos;
    if (prefixed) {
        // GMT+h, GMT+hh, GMT+h:mm, GMT+hh:mm, and GMT+h:mm:ss for zones of local mean time
        const std::size_t colon = zone.find(':', pos);
        const std::size_t hourDigits = (colon == std::string_view::npos ? zone.size() : colon) - pos;
        if (hourDigits < 1 || hourDigits > 2 || !parseDigits(zone, pos, hourDigits, hours))
            return std::nullopt;
        // The comma operator steps over the colon before the digits are read. "GMT-3:30" gives 3
        // and 30 here, and the result is -(10800 + 1800) = -12600.
        if (colon != std::string_view::npos && (++pos, !parseDigits(zone, pos, 2, minutes)))
            return std::nullopt;
        if (colon != std::string_view::npos && pos < zone.size() && zone[pos] == ':' &&
            (++pos, !parseDigits(zone, pos, 2, seconds) || seconds > 59))
            return std::nullopt;
    } else if (digits == 4) {
        if (!parseDigits(zone, pos, 2, hours) || !parseDigits(zone, pos, 2, minutes))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Text left after a well-formed offset, as in "GMT+5:30x", refuses the whole zone.
    if (pos != zone.size() || hours > 23 || minutes > 59)
        return std::nullopt;
    return sign * (hours * 3600L + minutes * 60L + seconds);
}

// The moments an HTTP date can name: four-digit years, 0001-01-01 to 9999-12-31 in UTC.
constexpr double firstHttpSecond = -62135596800.0;
constexpr double lastHttpSecond = 253402300799.0;

bool hasFourDigitYear(const std::tm &tm)
{
    return tm.tm_year + 1900 >= 1 && tm.tm_year + 1900 <= 9999;
}

// "GMT", "GMT+1", "GMT-3:30" or "GMT+0:53:28": the reader's prefixed form of the offset.
std::string gmtZoneText(long offset)
{
    std::string text = "GMT";
    if (offset == 0)
        return text;
    // The sign comes off before the division, because remainders of negative numbers are negative
    // in C++: -12600 has to give 3 and 30, not -3 and -30.
    const long absolute = offset < 0 ? -offset : offset;
    const long hours = absolute / 3600, minutes = absolute % 3600 / 60, seconds = absolute % 60;
    char zone[48];
    if (seconds != 0)
        std::snprintf(zone, sizeof zone, "%c%ld:%02ld:%02ld", offset < 0 ? '-' : '+', hours, minutes,
                      seconds);
    else if (minutes != 0)
        std::snprintf(zone, sizeof zone, "%c%ld:%02ld", offset < 0 ? '-' : '+', hours, minutes);
    else
        std::snprintf(zone, sizeof zone, "%c%ld", offset < 0 ? '-' : '+', hours);
    return text + zone;
}

// The C and POSIX locales (C.UTF-8 too) carry the American "%m/%d/%y", which reads as no
// one's own date form: ISO 8601 stands in for a form they do not have.
bool hasNoDateForm(locale_t locale)
{
    // The name is asked of the handle itself, so a C locale standing in for one that failed to
    // load is recognised as well.
    const std::string name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), locale);
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// The locale's time pattern without seconds.
std::string shortTimePattern(locale_t locale)
{
    std::string pattern = nl_langinfo_l(T_FMT, locale);
    // "%r" and "%T" hide the seconds inside one conversion, so they are spelled out before the
    // loop below looks for them. "%I:%M:%S %p" then becomes "%I:%M %p".
    if (pattern == "%r")
        pattern = nl_langinfo_l(T_FMT_AMPM, locale);
    if (pattern == "%T" || pattern.empty())
        pattern = "%H:%M:%S";
    for (const char *seconds : {":%S", ".%S"})
        if (auto at = pattern.find(seconds); at != std::string::npos)
            pattern.erase(at, 3);
    return pattern;
}

} // namespace

// Takes ownership of locale, which the destructor frees.
DateFormatter::DateFormatter(Kind kind, std::string pattern, locale_t locale)
    : kind_(kind), pattern_(std::move(pattern)), locale_(locale)
{
}

DateFormatter::DateFormatter(DateFormatter &&other) noexcept
    : kind_(other.kind_), pattern_(std::move(other.pattern_)), locale_(other.locale_)
{
    // The source gives up its handle, or both destructors would free the same one.
    other.locale_ = static_cast<locale_t>(0);
}

DateFormatter::~DateFormatter()
{
    if (locale_)
        freelocale(locale_);
}

DateFormatter DateFormatter::httpDate()
{
    // Used for reading only: it stops at the seconds and leaves the zone to dateFromString.
    // stringFromDate writes with its own pattern, which pads the year.
    return DateFormatter(Kind::Http, "%a, %d %b %Y %H:%M:%S", posixLocale());
}

// 5 March 2024, 14:07:09 local time gives "240305140709". Reading takes years 69 to 99 as 19xx and
// 00 to 68 as 20xx, so the century survives only from 1969 to 2068.
DateFormatter DateFormatter::compactStamp()
{
    return DateFormatter(Kind::Pattern, "%y%m%d%H%M%S", posixLocale());
}

DateFormatter DateFormatter::localized(Style dateStyle, Style timeStyle, const std::string &localeName)
{
    locale_t locale = newlocale(LC_ALL_MASK, localeName.c_str(), static_cast<locale_t>(0));
    // A locale that is unknown or not installed becomes C, which the next line then gives the ISO
    // form.
    if (!locale)
        locale = posixLocale();
    const bool iso = hasNoDateForm(locale);
    std::string pattern;
    if (dateStyle != Style::None)
        pattern = iso ? "%Y-%m-%d" : nl_langinfo_l(D_FMT, locale);
    if (timeStyle != Style::None) {
        if (!pattern.empty())
            pattern += ' ';
        if (iso)
            pattern += timeStyle == Style::Short ? "%H:%M" : "%H:%M:%S";
        else
            pattern += timeStyle == Style::Short ? shortTimePattern(locale)
                                                 : std::string(nl_langinfo_l(T_FMT, locale));
    }
    return DateFormatter(Kind::Pattern, std::move(pattern), locale);
}

std::string DateFormatter::stringFromDate(const Date &date) const
{
    if (kind_ != Kind::Http)
        return formatTm(pattern_.c_str(), localTm(date), locale_);
    // The year is always written with four digits (the reader takes one to four). Near either
    // end of the range the local zone can push the year out of it; GMT keeps it in.
    std::tm tm = localTm(date);
    if (!hasFourDigitYear(tm))
        tm = utcTm(date);
    // Fields and offset come from the same tm, so they always agree: second 0 in a zone one hour
    // east is written "Thu, 01 Jan 1970 01:00:00 GMT+1".
    return formatTm("%a, %d %b %04Y %H:%M:%S ", tm, locale_) + gmtZoneText(tm.tm_gmtoff);
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const
{
    const std::string input(text);
    std::tm tm{};
    const char *rest = strptime_l(input.c_str(), pattern_.c_str(), &tm, locale_);
    if (!rest)
        return std::nullopt;
    if (kind_ == Kind::Http) {
        std::string_view zone(rest);
        while (!zone.empty() && zone.front() == ' ')
            zone.remove_prefix(1);
        while (!zone.empty() && zone.back() == ' ')
            zone.remove_suffix(1);
        const auto offset = zoneOffset(zone);
        if (!offset)
            return std::nullopt;
        // timegm reads the fields as UTC, and subtracting the offset gives the real moment:
        // 01:00:00 GMT+1 on 1 January 1970 is 3600 - 3600 = 0. The range is tested afterwards,
        // since the offset can carry a date past either end.
        const double seconds = static_cast<double>(timegm(&tm) - *offset);
        if (seconds < firstHttpSecond || seconds > lastHttpSecond)
            return std::nullopt;
        return Date{seconds};
    }
    // The pattern has to account for the whole text; anything after it refuses the date.
    if (*rest != '\0')
        return std::nullopt;
    // Left at 0, this would make mktime read a summer time as standard time, an hour off. With -1
    // it works out daylight saving for the date itself.
    tm.tm_isdst = -1;
    const time_t seconds = mktime(&tm);
    if (seconds == static_cast<time_t>(-1))
        return std::nullopt;
    return Date{static_cast<double>(seconds)};
}

} // namespace Platform
