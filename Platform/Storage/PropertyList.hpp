#pragma once
// Property lists (XML or binary) to and from Value, on libplist.

#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <plist/plist.h>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Platform::PropertyList {

enum class Format { Xml, Binary };

// Errors of the content have this domain; those of the file are AtomicFile's.
inline constexpr const char *errorDomain = "PropertyList";
enum ErrorCode : std::int64_t {
    NotAPropertyList = 1, // the bytes are neither an XML nor a binary property list
    UnsupportedValue = 2, // a null value, or a date libplist cannot store
    TooManyValues = 3,    // more values than the reader allows
    RepeatedKey = 4,      // a dictionary names a key twice, or one without a value
};

// No bound on the count of values a list may hold.
inline constexpr std::uint64_t anyNumberOfValues = UINT64_MAX;

// What a property list can hold, for the boundaries that take outside values: text as valid
// UTF-8 without NUL characters (each malformed byte a replacement character), dates within
// the years libplist keeps (about 1932 to 2069; a later or earlier date becomes the nearest
// it keeps). serialize refuses text and dates outside these.
std::string storableText(std::string_view text);
Date storableDate(const Date &date);

// A new plist node tree the caller frees with plist_free, or nullptr (with *error set)
// when the value holds something a property list cannot.
plist_t toPlist(const Value &value, Error *error = nullptr);
Value fromPlist(plist_t node);

// Parses XML or binary, told apart by the first bytes. Values are counted as read: the top
// one, every item of an array and every value of a dictionary; a list holding more than
// maximumValues is refused before it is read.
Result<Value> parse(const Data &bytes, std::uint64_t maximumValues = anyNumberOfValues);

// How strictly a list is read where an identity is judged from it. libplist keeps the last
// of a key named twice in a dictionary, where another reader may take the first: such a list
// is refused, as is a file over maximumBytes, before it is read whole.
struct StrictReading {
    std::uint64_t maximumBytes = UINT64_MAX;
    bool refuseRepeatedKeys = true;
};
Result<Value> readFile(const std::filesystem::path &path, const StrictReading &rules);
Result<Data> serialize(const Value &value, Format format = Format::Xml);

Result<Value> readFile(const std::filesystem::path &path);
// Written atomically.
Result<void> writeFile(const std::filesystem::path &path, const Value &value, Format format = Format::Xml,
                       mode_t mode = 0644);

} // namespace Platform::PropertyList
