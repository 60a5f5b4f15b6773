#pragma once
// Dates to text and back. Fixed formats (the HTTP date, a compact stamp) use the POSIX
// locale whatever the user's settings; localized ones use a locale fixed when the formatter
// is made. Times are in the system time zone unless the text names its own zone. A
// formatter is immutable, so one may be shared between threads.

#include "Platform/Core/Value.hpp"

#include <locale.h>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class DateFormatter {
  public:
    enum class Style { None, Medium, Short };

    // "Sun, 06 Nov 1994 08:49:37 GMT": parses GMT, UTC, UT, Z, GMT±h[:mm[:ss]], ±hhmm and the
    // US zone abbreviations of RFC 822, for moments from the year 1 to 9999; formats in the
    // system time zone as GMT±h[:mm[:ss]] with a four-digit year (in GMT where the local
    // year would leave that range).
    static DateFormatter httpDate();
    // "yyMMddHHmmss" in the system time zone.
    static DateFormatter compactStamp();
    // The locale's date and time patterns; an empty locale name is the user's locale.
    static DateFormatter localized(Style dateStyle, Style timeStyle, const std::string &localeName = {});

    DateFormatter(const DateFormatter &) = delete;
    DateFormatter &operator=(const DateFormatter &) = delete;
    DateFormatter(DateFormatter &&other) noexcept;
    DateFormatter &operator=(DateFormatter &&) = delete;
    ~DateFormatter();

    std::string stringFromDate(const Date &date) const;
    std::optional<Date> dateFromString(std::string_view text) const;

    // The strftime pattern in use (for the localized kinds, derived from the locale).
    const std::string &pattern() const { return pattern_; }

  private:
    enum class Kind { Http, Pattern };
    DateFormatter(Kind kind, std::string pattern, locale_t locale);

    Kind kind_;
    std::string pattern_;
    locale_t locale_;
};

} // namespace Platform
