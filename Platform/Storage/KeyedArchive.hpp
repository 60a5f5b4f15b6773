#pragma once
// Keyed archives: an object's named values as a binary property list, read back with a
// type check per key. A key whose value is not of the types the reader accepts (checked
// through nested arrays and dictionaries too) reads as missing with a TypeMismatch error;
// the other keys are still read. This is the counterpart of secure keyed coding: a damaged
// or hostile file can give a reader no value of a type it did not ask for.
//
// Layout: { "$archiver": "KeyedArchive", "$version": 1, "$class": <root class>,
//           "$top": { key: value, ... } }. A nil value is not stored.

#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <initializer_list>
#include <string>
#include <vector>

namespace Platform {

class KeyedArchiver {
public:
    explicit KeyedArchiver(std::string rootClass);

    // A null value is left out; the reader then finds the key missing.
    void encode(const std::string &key, const Value &value);

    // The binary property list; fails when a value cannot be stored in a property list.
    Result<Data> finish() const;

private:
    std::string rootClass_;
    Dictionary top_;
};

class KeyedUnarchiver {
public:
    inline static const std::string errorDomain = "KeyedArchive";
    enum ErrorCode : std::int64_t {
        NotAnArchive = 1,   // not a property list, or not of this layout
        WrongRootClass = 2, // an archive of another class
        ValueNotFound = 3,  // the key is absent (or was nil when written)
        TypeMismatch = 4,   // the value is of a type the reader does not accept
    };

    // Parses the bytes; only an archive whose root class is `rootClass` is accepted.
    static Result<KeyedUnarchiver> open(const Data &bytes, const std::string &rootClass);

    // The value of the key when it, and everything nested in it, is of an accepted type.
    // Value::Type::Integer also accepts Real and Boolean (a number is a number).
    Result<Value> decode(const std::string &key, std::initializer_list<Value::Type> accepted) const;
    Result<Value> decode(const std::string &key, const std::vector<Value::Type> &accepted) const;

    bool containsKey(const std::string &key) const;

private:
    explicit KeyedUnarchiver(Dictionary top) : top_(std::move(top)) {}
    Dictionary top_;
};

} // namespace Platform
