#pragma once
// A property-list value: the one dynamic type used for user defaults, property lists,
// notification user info and server records.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Platform {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<std::uint8_t>;

// Seconds since 1970-01-01 00:00 UTC, fractional.
struct Date {
    double secondsSince1970 = 0;
    static Date now();
    std::chrono::system_clock::time_point timePoint() const;
    auto operator<=>(const Date &) const = default;
};

class Value {
public:
    using Storage = std::variant<std::monostate, std::string, std::int64_t, double, bool, Date, Data,
                                 Array, Dictionary>;
    enum class Type { Null, String, Integer, Real, Boolean, Date, Data, Array, Dictionary };

    Value() = default;
    Value(const char *s) : storage_(std::string(s)) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(std::string_view s) : storage_(std::string(s)) {}
    Value(int i) : storage_(std::int64_t(i)) {}
    Value(unsigned i) : storage_(std::int64_t(i)) {}
    Value(long i) : storage_(std::int64_t(i)) {}
    Value(long long i) : storage_(std::int64_t(i)) {}
    Value(unsigned long i) : storage_(std::int64_t(i)) {}
    Value(unsigned long long i) : storage_(std::int64_t(i)) {}
    Value(double d) : storage_(d) {}
    Value(bool b) : storage_(b) {}
    Value(Date d) : storage_(d) {}
    Value(Data d) : storage_(std::move(d)) {}
    Value(Array a) : storage_(std::move(a)) {}
    Value(Dictionary d) : storage_(std::move(d)) {}

    Type type() const { return static_cast<Type>(storage_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isString() const { return type() == Type::String; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal() || isBool(); }
    bool isBool() const { return type() == Type::Boolean; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Typed access; nullptr when the value holds another type.
    const std::string *string() const { return std::get_if<std::string>(&storage_); }
    const Data *data() const { return std::get_if<Data>(&storage_); }
    const Array *array() const { return std::get_if<Array>(&storage_); }
    const Dictionary *dictionary() const { return std::get_if<Dictionary>(&storage_); }
    Array *array() { return std::get_if<Array>(&storage_); }
    Dictionary *dictionary() { return std::get_if<Dictionary>(&storage_); }
    std::optional<Date> date() const;

    // Loose conversions in the manner of the platform's number and string values:
    // numbers convert between each other, a numeric string gives its leading number,
    // anything else gives the fallback.
    std::int64_t integerValue(std::int64_t fallback = 0) const;
    double doubleValue(double fallback = 0) const;
    bool boolValue(bool fallback = false) const;
    // The string itself, or the decimal text of a number; empty for other types.
    std::string stringValue() const;

    // Dictionary member lookup; a null value when absent or not a dictionary.
    const Value &operator[](const std::string &key) const;

    const Storage &storage() const { return storage_; }
    bool operator==(const Value &other) const;
    bool operator!=(const Value &other) const { return !(*this == other); }

private:
    Storage storage_;
};

// A dictionary member by key, or nullptr.
const Value *find(const Dictionary &dict, const std::string &key);

} // namespace Platform
