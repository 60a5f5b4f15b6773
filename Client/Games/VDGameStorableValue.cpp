/*
 * Turns a value into one a record's archive can hold. storable picks a conversion by the
 * property's kind, while storableTags walks a tag dictionary and the dictionaries nested in it.
 * Both rest on the small helpers above them and share no state, so calls need no order. Null is
 * the signal for "cannot be kept": the helpers answer it, and the containers leave such elements
 * out.
 */
#include "Client/Games/VDGameStorableValue.hpp"

#include "Platform/Storage/PropertyList.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace VDGameStorableValue {

namespace {

using Platform::Value;
using Kind = VDGameProperties::Kind;

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string numberText(const Value &value)
{
    if (value.isInteger())
        return std::to_string(value.integerValue());
    // Seventeen significant digits bring the same double back when read again, at the price of
    // texts such as 0.10000000000000001 for 0.1. The longest result, about 24 characters, fits the
    // buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value.doubleValue());
    return buffer;
}

std::optional<Value> numberFromText(const std::string &text)
{
    const std::string number = trimmed(text);
    if (number.empty())
        return std::nullopt;
    char *end = nullptr;
    errno = 0;
    // Whole numbers are tried first so that large ones stay exact. "12.5" stops this parse at the
    // point and "9223372036854775808" sets errno, so both go on to strtod.
    const long long integer = std::strtoll(number.c_str(), &end, 10);
    if (errno == 0 && end == number.c_str() + number.size())
        return Value(static_cast<std::int64_t>(integer));
    const double real = std::strtod(number.c_str(), &end);
    // The parse must reach the end of the text, which refuses "12abc"; the finite check refuses
    // "nan", "inf" and "1e999".
    if (end == number.c_str() + number.size() && std::isfinite(real))
        return Value(real);
    return std::nullopt;
}

// ISO 8601 dates and times in UTC, as the store writes them.
std::optional<Platform::Date> dateFromText(const std::string &text)
{
    const std::string date = trimmed(text);
    for (const char *format :
         {"%Y-%m-%dT%H:%M:%SZ", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y%m%dT%H:%M:%S", "%Y-%m-%d"}) {
        // Cleared for each format, since a failed attempt may have filled some fields; the bare
        // day format leaves the time at midnight.
        std::tm tm{};
        const char *end = strptime(date.c_str(), format, &tm);
        if (end && *end == '\0')
            return Platform::Date{static_cast<double>(timegm(&tm))};
    }
    return std::nullopt;
}

Value storableDate(const Value &value)
{
    std::optional<Platform::Date> date = value.date();
    if (const auto *text = value.string())
        date = dateFromText(*text);
    if (!date || std::isnan(date->secondsSince1970))
        return {};
    return Value(Platform::PropertyList::storableDate(*date));
}

Value storableNumber(const Value &value)
{
    if (value.isInteger() || value.isBool())
        return value;
    if (value.isReal())
        return std::isfinite(value.doubleValue()) ? value : Value();
    if (const auto *text = value.string())
        return numberFromText(*text).value_or(Value());
    return {};
}

Value storableText(const Value &value)
{
    if (const auto *text = value.string())
        return Value(Platform::PropertyList::storableText(*text));
    if (value.isInteger() || value.isReal())
        return Value(numberText(value));
    return {};
}

// Arrays of the record hold dictionaries, arrays and text only.
Value storableTree(const Value &value)
{
    if (const auto *array = value.array()) {
        Platform::Array kept;
        // Elements that cannot be kept are dropped, not held as null, so later ones move up: "a",
        // null, 3 becomes "a", "3".
        for (const Value &element : *array)
            if (Value storable = storableTree(element); !storable.isNull())
                kept.push_back(std::move(storable));
        return Value(std::move(kept));
    }
    if (const auto *dictionary = value.dictionary()) {
        Platform::Dictionary kept;
        // Keys are converted too; if two become the same text, the one visited later replaces the
        // other.
        for (const auto &[key, element] : *dictionary)
            if (Value storable = storableTree(element); !storable.isNull())
                kept[Platform::PropertyList::storableText(key)] = std::move(storable);
        return Value(std::move(kept));
    }
    return storableText(value);
}

} // namespace

Platform::Dictionary storableTags(const Platform::Dictionary &tags)
{
    Platform::Dictionary kept;
    for (const auto &[key, value] : tags) {
        Value storable;
        // A nested dictionary stays even when nothing in it could be kept. Numbers stay numbers
        // here, whereas storableTree turns them into text.
        if (const auto *nested = value.dictionary())
            storable = Value(storableTags(*nested));
        else if (value.isString())
            storable = storableText(value);
        else if (value.isNumber() && (!value.isReal() || std::isfinite(value.doubleValue())))
            storable = value;
        if (!storable.isNull())
            kept[Platform::PropertyList::storableText(key)] = std::move(storable);
    }
    return kept;
}

Value storable(const VDGameProperties::Info &info, const Value &value)
{
    // Null has to leave before the switch, because the Bool case would make a bool of it.
    if (value.isNull())
        return value;
    switch (info.kind) {
    case Kind::String:
        return storableText(value);
    case Kind::Number:
        return storableNumber(value);
    case Kind::Bool:
        return value.isBool() ? value : Value(value.boolValue());
    case Kind::Date:
        return storableDate(value);
    case Kind::Data:
        return value.isData() ? value : Value();
    case Kind::Array:
        return value.isArray() ? storableTree(value) : Value();
    default:
        return value;
    }
}

} // namespace VDGameStorableValue
