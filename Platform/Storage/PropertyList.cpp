/*
 * Converts between Value trees and libplist nodes, and through those to and from XML or binary
 * bytes and files. Writing builds the node tree first and stops at the first value the format
 * cannot hold; only then are bytes made and handed to AtomicFile. Reading screens the bytes before
 * libplist sees them, copies the parsed tree into a Value and frees the tree. Failures come back
 * as an Error, and storableText and storableDate let a caller adjust text and dates beforehand.
 */
#include "Platform/Storage/PropertyList.hpp"

#include "Platform/Core/Utf16.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/PropertyListScreening.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace Platform::PropertyList {

namespace {

// Property-list dates count from 2001-01-01 00:00 UTC.
constexpr double secondsFrom1970To2001 = 978307200.0;

// plist_t is a plain void pointer, so the owner needs this deleter. Freeing a node frees its
// children too, so only the root of a tree may be held this way.
struct PlistFree {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, PlistFree>;

Error makeError(ErrorCode code, std::string message)
{
    return Error{errorDomain, code, std::move(message), {}};
}

// libplist keeps text up to its first NUL and reads only UTF-8 back.
bool isStorableText(const std::string &text, Error &error)
{
    if (text.find('\0') == std::string::npos && Utf16::isValidUtf8(text))
        return true;
    error = makeError(UnsupportedValue,
                      "A property list cannot hold text with a NUL character or that is not UTF-8.");
    return false;
}

// The caller owns the node returned. Null means failure with the error filled in for the first
// value that could not be stored, however deep it lies.
plist_t convert(const Value &value, Error &error)
{
    switch (value.type()) {
    case Value::Type::Null:
        error = makeError(UnsupportedValue, "A property list cannot hold an empty (null) value.");
        return nullptr;
    case Value::Type::String:
        return isStorableText(*value.string(), error) ? plist_new_string(value.string()->c_str()) : nullptr;
    // libplist keeps every integer in its unsigned node; the two's complement of a
    // negative number is written back as that negative number.
    case Value::Type::Integer: return plist_new_uint(static_cast<std::uint64_t>(value.integerValue()));
    case Value::Type::Real: return plist_new_real(value.doubleValue());
    case Value::Type::Boolean: return plist_new_bool(value.boolValue() ? 1 : 0);
    case Value::Type::Date: {
        const double since2001 = value.date()->secondsSince1970 - secondsFrom1970To2001;
        // libplist writes and reads the fraction of a date before 2001 by different rules,
        // so such dates are kept to the whole second.
        const double whole = since2001 < 0 ? std::round(since2001) : std::floor(since2001);
        // Checked before the casts below, because converting a double outside the range of int32
        // is undefined. NaN needs its own test, as it passes both comparisons.
        if (!std::isfinite(since2001) || whole < std::numeric_limits<std::int32_t>::min() ||
            whole > std::numeric_limits<std::int32_t>::max()) {
            error = makeError(UnsupportedValue, "The date is outside the range a property list can store here.");
            return nullptr;
        }
        // A date 1.25 seconds after 2001 gives second 1 and 250000 microseconds; one 1.4 seconds
        // before gives second -1 and none.
        auto micro = since2001 < 0 ? 0 : static_cast<std::int32_t>(std::lround((since2001 - whole) * 1e6));
        auto seconds = static_cast<std::int32_t>(whole);
        // Rounding can reach a full million: a fraction of 0.9999997 becomes 1000000 and is
        // carried into the next second. At the last storable second there is no room to carry, so
        // the fraction is capped at 999999 below.
        if (micro >= 1000000 && seconds < std::numeric_limits<std::int32_t>::max()) {
            micro -= 1000000;
            ++seconds;
        }
        return plist_new_date(seconds, std::min(micro, 999999));
    }
    case Value::Type::Data: {
        const Data &bytes = *value.data();
        return plist_new_data(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    case Value::Type::Array: {
        // Held by an owner while it is filled, so that a refused item frees the part built so far.
        Node array(plist_new_array());
        for (const Value &item : *value.array()) {
            plist_t child = convert(item, error);
            if (!child)
                return nullptr;
            // The array takes over the child, which must not be freed separately.
            plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    case Value::Type::Dictionary: {
        Node dict(plist_new_dict());
        for (const auto &[key, item] : *value.dictionary()) {
            // Keys are bound by the same rules as text. Checking before the value is converted
            // means there is no child to free on refusal.
            if (!isStorableText(key, error))
                return nullptr;
            plist_t child = convert(item, error);
            if (!child)
                return nullptr;
            plist_dict_set_item(dict.get(), key.c_str(), child);
        }
        return dict.release();
    }
    }
    return nullptr;
}

// The bounds are 978307200 - 2147483648 = -1169176448 and 978307200 + 2147483647 = 3125790847
// seconds since 1970.
constexpr double earliestStorable = secondsFrom1970To2001 + std::numeric_limits<std::int32_t>::min();
constexpr double latestStorable = secondsFrom1970To2001 + std::numeric_limits<std::int32_t>::max();

// Whether a date node lies after 2001. Its XML form is written from the full value, which
// the 32-bit seconds libplist hands out cannot tell for dates out of their range.
bool isAfter2001(plist_t date)
{
    Node copy(plist_copy(date));
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(copy.get(), &xml, &length);
    // Without an XML form the date counts as not after 2001.
    if (!xml)
        return false;
    const std::string text(xml, length);
    plist_to_xml_free(xml);
    // The offset of 6 is the length of "<date>". A minus sign right behind it means a negative
    // year.
    const auto at = text.find("<date>");
    if (at == std::string::npos || at + 6 >= text.size() || text[at + 6] == '-')
        return false;
    // strtoll stops at the first dash, so "2090-05-01" is read as 2090.
    return std::strtoll(text.c_str() + at + 6, nullptr, 10) >= 2001;
}

} // namespace

std::string storableText(std::string_view text)
{
    std::string valid = Utf16::validUtf8(text);
    // NUL is valid UTF-8, so it has to be removed in a step of its own.
    std::erase(valid, '\0');
    return valid;
}

Date storableDate(const Date &date)
{
    // Both bounds are whole seconds that convert accepts; an infinite date becomes the nearer
    // bound.
    return Date{std::clamp(date.secondsSince1970, earliestStorable, latestStorable)};
}

// The caller frees the node with plist_free. The error may be null and is written only on failure.
plist_t toPlist(const Value &value, Error *error)
{
    Error local;
    plist_t node = convert(value, local);
    if (!node && error)
        *error = std::move(local);
    return node;
}

// Copies the contents and leaves the node with its owner. A null node gives a null Value.
Value fromPlist(plist_t node)
{
    if (!node)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // The counterpart of the cast in convert: the largest unsigned value comes back as -1.
        // Numbers above the signed maximum therefore read as negative.
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        return Value(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *p = plist_get_data_ptr(node, &length);
        return Value(p ? Data(p, p + length) : Data{});
    }
    case PLIST_DATE: {
        // libplist hands dates out as 32-bit seconds; one beyond them is read as the nearest
        // date it can hand out, so that what is read can be written again.
        int32_t seconds = 0, micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        // The smallest 32-bit value is taken as the sign of a date out of range on either side, so
        // the XML form decides which bound to answer.
        if (seconds == std::numeric_limits<int32_t>::min())
            return Value(Date{isAfter2001(node) ? latestStorable : earliestStorable});
        // Before 2001 libplist gives the seconds rounded toward zero and the fraction
        // as a positive count of microseconds.
        const double fraction = std::abs(micro) / 1e6;
        // With second -1 and 500000 microseconds the result is 1.5 seconds before 2001, so the
        // fraction is subtracted there.
        return Value(Date{secondsFrom1970To2001 + seconds + (seconds < 0 ? -fraction : fraction)});
    }
    // A UID becomes an ordinary integer, and is written as one if the value is serialized again.
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_ARRAY: {
        // By iterator: libplist finds an item by index by walking the list from its start.
        Array array;
        array.reserve(plist_array_get_size(node));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        // A null item marks the end of the array; the iterator is then freed here.
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item)
                break;
            array.push_back(fromPlist(item));
        }
        std::free(it);
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!key)
                break;
            // The key is copied into the dictionary, so libplist's own string can be freed right
            // after.
            dict.emplace(key, fromPlist(item));
            std::free(key);
        }
        std::free(it);
        return Value(std::move(dict));
    }
    // Node types without a counterpart become a null Value, which convert refuses to write.
    default: return {};
    }
}

namespace {

// The entries of every dictionary in a value, nested ones included.
std::uint64_t dictionaryEntries(const Value &value)
{
    // For {"a": {"b": 1}, "c": 2} the result is 2 + 1 = 3; arrays add only what the dictionaries
    // inside them hold.
    std::uint64_t entries = 0;
    if (const Dictionary *dict = value.dictionary()) {
        entries += dict->size();
        for (const auto &[key, item] : *dict)
            entries += dictionaryEntries(item);
    } else if (const Array *array = value.array()) {
        for (const Value &item : *array)
            entries += dictionaryEntries(item);
    }
    return entries;
}

Result<Value> parse(const Data &bytes, std::uint64_t maximumValues, bool refuseRepeatedKeys)
{
    if (bytes.empty())
        return makeError(NotAPropertyList, "The data is empty, not a property list.");
    // libplist takes the length as 32 bits, so a longer input would be cut short by the cast.
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return makeError(NotAPropertyList, "The data is too large for a property list.");
    // Runs before libplist builds its tree, so input over the limit on values is refused without
    // that work.
    const Screening screening = screen(bytes, maximumValues);
    if (!screening.failure.empty())
        return makeError(screening.tooManyValues ? TooManyValues : NotAPropertyList, screening.failure);
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char *>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return makeError(NotAPropertyList, "The data is not a valid XML or binary property list.");
    // Frees the tree on each way out; the Value holds its own copies.
    Node owner(root);
    Value value = fromPlist(root);
    // The screening's key count is set against the entries that survived: a dictionary naming "a"
    // twice counts two keys but keeps one entry, so the numbers differ.
    if (refuseRepeatedKeys && dictionaryEntries(value) != screening.dictionaryKeys)
        return makeError(RepeatedKey, "The property list names a key twice, or one without a value, in a dictionary.");
    return value;
}

} // namespace

Result<Value> parse(const Data &bytes, std::uint64_t maximumValues)
{
    // Repeated keys are let through here; only the strict file reading can refuse them.
    return parse(bytes, maximumValues, false);
}

Result<Data> serialize(const Value &value, Format format)
{
    Error error;
    Node root(toPlist(value, &error));
    if (!root)
        return error;
    char *out = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml)
        plist_to_xml(root.get(), &out, &length);
    else
        plist_to_bin(root.get(), &out, &length);
    // The output pointer alone tells success from failure; the return codes are not used.
    if (!out)
        return makeError(UnsupportedValue, "The value could not be written as a property list.");
    // Copied because the buffer belongs to libplist and must go back through the free function of
    // its own format.
    Data bytes(out, out + length);
    if (format == Format::Xml)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return bytes;
}

namespace {

Result<Value> readFile(const std::filesystem::path &path, std::uint64_t maximumBytes, bool refuseRepeatedKeys)
{
    auto bytes = AtomicFile::readFile(path, maximumBytes);
    if (!bytes)
        return bytes.error();
    // The size was already limited when the file was read, so the number of values is left open.
    auto value = parse(*bytes, anyNumberOfValues, refuseRepeatedKeys);
    if (!value) {
        // Parse errors are worded anew to name the file. Codes other than RepeatedKey become
        // NotAPropertyList, while errors from reading the file pass unchanged.
        const bool repeated = value.error().code == RepeatedKey;
        return makeError(repeated ? RepeatedKey : NotAPropertyList,
                         "\u201c" + path.string() + "\u201d " +
                             (repeated ? "names a key twice, or one without a value."
                                       : "is not a valid property list."));
    }
    return value;
}

} // namespace

Result<Value> readFile(const std::filesystem::path &path)
{
    // Without rules there is no practical size limit, and repeated keys are accepted.
    return readFile(path, UINT64_MAX, false);
}

Result<Value> readFile(const std::filesystem::path &path, const StrictReading &rules)
{
    return readFile(path, rules.maximumBytes, rules.refuseRepeatedKeys);
}

Result<void> writeFile(const std::filesystem::path &path, const Value &value, Format format, mode_t mode)
{
    // The bytes are made in full before the file is touched, so a value that cannot be stored
    // leaves an existing file as it was.
    auto bytes = serialize(value, format);
    if (!bytes)
        return bytes.error();
    return AtomicFile::writeFile(path, *bytes, mode);
}

} // namespace Platform::PropertyList
