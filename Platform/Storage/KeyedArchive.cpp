/*
 * Wraps an object's named values in a dictionary that also names the archiver, the version and the
 * root class, and unwraps it again with checks. On the writing side, encode gathers values and
 * finish serializes a copy of them. On the reading side, open checks the frame once, while types
 * are checked per key on each decode, so one bad value does not spoil the others.
 */
#include "Platform/Storage/KeyedArchive.hpp"

#include "Platform/Storage/PropertyList.hpp"

#include <algorithm>

namespace Platform {

namespace {

constexpr const char *archiverName = "KeyedArchive";
constexpr std::int64_t archiveVersion = 1;

Error makeError(std::int64_t code, std::string message)
{
    return Error{KeyedUnarchiver::errorDomain, code, std::move(message), {}};
}

bool isAccepted(Value::Type type, const std::vector<Value::Type> &accepted)
{
    const auto has = [&](Value::Type t) { return std::find(accepted.begin(), accepted.end(), t) != accepted.end(); };
    if (has(type))
        return true;
    // Numbers of any representation are one class.
    const bool number = type == Value::Type::Integer || type == Value::Type::Real || type == Value::Type::Boolean;
    // Accepting one kind of number accepts all three: with only Boolean accepted, an Integer
    // passes too.
    return number && (has(Value::Type::Integer) || has(Value::Type::Real) || has(Value::Type::Boolean));
}

// A container's own type must be accepted as well as its contents: an array of strings needs both
// Array and String, an empty array only Array. Dictionary keys are not checked.
bool isAcceptedDeep(const Value &value, const std::vector<Value::Type> &accepted)
{
    if (!isAccepted(value.type(), accepted))
        return false;
    if (const auto *array = value.array())
        return std::all_of(array->begin(), array->end(), [&](const Value &v) { return isAcceptedDeep(v, accepted); });
    if (const auto *dict = value.dictionary())
        return std::all_of(dict->begin(), dict->end(),
                           [&](const auto &entry) { return isAcceptedDeep(entry.second, accepted); });
    return true;
}

} // namespace

KeyedArchiver::KeyedArchiver(std::string rootClass) : rootClass_(std::move(rootClass)) {}

void KeyedArchiver::encode(const std::string &key, const Value &value)
{
    // Encoding null also removes a value stored earlier under the key; another value replaces it.
    if (value.isNull())
        top_.erase(key);
    else
        top_[key] = value;
}

Result<Data> KeyedArchiver::finish() const
{
    Dictionary root{{"$archiver", Value(archiverName)},
                    {"$version", Value(archiveVersion)},
                    {"$class", Value(rootClass_)},
                    {"$top", Value(top_)}};
    return PropertyList::serialize(Value(std::move(root)), PropertyList::Format::Binary);
}

Result<KeyedUnarchiver> KeyedUnarchiver::open(const Data &bytes, const std::string &rootClass)
{
    auto parsed = PropertyList::parse(bytes);
    if (!parsed)
        return makeError(NotAnArchive, "The data is not a property list.");
    const Value &root = *parsed;
    const auto *archiver = root["$archiver"].string();
    if (!archiver || *archiver != archiverName || !root["$top"].dictionary())
        return makeError(NotAnArchive, "The data is not a keyed archive.");
    // A class that is absent or not text is refused like a wrong one and appears as "?" in the
    // message.
    const auto *cls = root["$class"].string();
    if (!cls || *cls != rootClass)
        return makeError(WrongRootClass, "The archive holds an object of class " + (cls ? *cls : std::string("?")) +
                                             ", not " + rootClass + ".");
    // The parsed tree is ours: its top dictionary moves into the reader instead of being copied.
    Dictionary &top = *parsed->dictionary()->find("$top")->second.dictionary();
    return KeyedUnarchiver(std::move(top));
}

Result<Value> KeyedUnarchiver::decode(const std::string &key, std::initializer_list<Value::Type> accepted) const
{
    // Both overloads end in the vector form, so the check exists once.
    return decode(key, std::vector<Value::Type>(accepted));
}

Result<Value> KeyedUnarchiver::decode(const std::string &key, const std::vector<Value::Type> &accepted) const
{
    const Value *value = find(top_, key);
    if (!value)
        return makeError(ValueNotFound, "No value for the key " + key + ".");
    // Absence and a wrong type give different codes, so a caller can fall back on a default for
    // the first alone.
    if (!isAcceptedDeep(*value, accepted))
        return makeError(TypeMismatch, "The value of the key " + key + " is of a type that is not accepted.");
    return *value;
}

// Says nothing about the type: decode may still answer TypeMismatch for a key that is present.
bool KeyedUnarchiver::containsKey(const std::string &key) const
{
    return find(top_, key) != nullptr;
}

} // namespace Platform
