/*
 * Reads a Value as the type a caller wants, converting where it can. Each conversion switches on
 * type(), which is the variant's index cast to Type, so the enum and the Storage alternatives must
 * stay in the same order. Types a conversion does not handle give the caller's fallback, or an
 * empty string from stringValue. Equality between mixed numbers builds on doubleValue.
 */
#include "Platform/Core/Value.hpp"

#include <cmath>
#include <cstdlib>

namespace Platform {

Date Date::now()
{
    using namespace std::chrono;
    auto since = system_clock::now().time_since_epoch();
    return Date{duration<double>(since).count()};
}

std::chrono::system_clock::time_point Date::timePoint() const
{
    using namespace std::chrono;
    return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(secondsSince1970)));
}

std::optional<Date> Value::date() const
{
    if (auto d = std::get_if<Date>(&storage_))
        return *d;
    return std::nullopt;
}

std::int64_t Value::integerValue(std::int64_t fallback) const
{
    switch (type()) {
    case Type::Integer: return std::get<std::int64_t>(storage_);
    case Type::Real: {
        double d = std::get<double>(storage_);
        // Casting NaN or an out-of-range double to an integer is undefined, so these are handled
        // first. The bounds sit just inside 2^63, about 9.223e18, so 9.21e18 already gives
        // INT64_MAX; the infinities are caught too.
        if (std::isnan(d))
            return fallback;
        if (d >= 9.2e18)
            return INT64_MAX;
        if (d <= -9.2e18)
            return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    case Type::Boolean: return std::get<bool>(storage_) ? 1 : 0;
    case Type::String: {
        const auto &s = std::get<std::string>(storage_);
        errno = 0;
        char *end = nullptr;
        // Parses the leading number only: "12abc" gives 12, while "abc" leaves end at the start
        // and gives the fallback. Numbers out of range come back as the nearest limit.
        long long v = std::strtoll(s.c_str(), &end, 10);
        if (end == s.c_str())
            return fallback;
        return v;
    }
    default: return fallback;
    }
}

double Value::doubleValue(double fallback) const
{
    switch (type()) {
    case Type::Integer: return static_cast<double>(std::get<std::int64_t>(storage_));
    case Type::Real: return std::get<double>(storage_);
    case Type::Boolean: return std::get<bool>(storage_) ? 1.0 : 0.0;
    case Type::Date: return std::get<Date>(storage_).secondsSince1970;
    case Type::String: {
        const auto &s = std::get<std::string>(storage_);
        char *end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        return end == s.c_str() ? fallback : v;
    }
    default: return fallback;
    }
}

bool Value::boolValue(bool fallback) const
{
    switch (type()) {
    case Type::Boolean: return std::get<bool>(storage_);
    case Type::Integer: return std::get<std::int64_t>(storage_) != 0;
    case Type::Real: return std::get<double>(storage_) != 0.0;
    case Type::String: {
        // As the platform's boolValue: "Y", "y", "T", "t" or a non-zero digit after
        // leading blanks, signs and zeros answer YES.
        for (char c : std::get<std::string>(storage_)) {
            // "-07" skips the sign and the zero and answers true at the 7, while "0" and "" run
            // out of characters and answer false, not the fallback.
            if (c == ' ' || c == '\t' || c == '\n' || c == '+' || c == '-' || c == '0')
                continue;
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
        return false;
    }
    default: return fallback;
    }
}

std::string Value::stringValue() const
{
    switch (type()) {
    case Type::String: return std::get<std::string>(storage_);
    case Type::Integer: return std::to_string(std::get<std::int64_t>(storage_));
    case Type::Real: {
        char buf[64];
        // Seventeen significant digits let a finite double be read back exactly, at the price of
        // 0.1 showing as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(storage_));
        return buf;
    }
    case Type::Boolean: return std::get<bool>(storage_) ? "1" : "0";
    default: return {};
    }
}

const Value &Value::operator[](const std::string &key) const
{
    // One shared null outlives the call, so a missing key can still answer with a reference and
    // lookups can be chained.
    static const Value null;
    if (auto d = dictionary()) {
        auto it = d->find(key);
        if (it != d->end())
            return it->second;
    }
    return null;
}

bool Value::operator==(const Value &other) const
{
    // Numbers compare by value across integer, real and boolean, as the platform's
    // number objects do.
    if (isNumber() && other.isNumber()) {
        // Two integers skip the comparison as doubles, whose 53 bits of precision would make 2^53
        // and 2^53 + 1 equal.
        if (isInteger() && other.isInteger())
            return std::get<std::int64_t>(storage_) == std::get<std::int64_t>(other.storage_);
        return doubleValue() == other.doubleValue();
    }
    return storage_ == other.storage_;
}

const Value *find(const Dictionary &dict, const std::string &key)
{
    // The pointer leads into dict and is good only as long as the entry; unlike operator[],
    // nullptr tells an absent key from a stored null.
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

} // namespace Platform
