/*
 * Carries either a value or an Error out of a call; ok() tells which one may be read.
 */
#pragma once
// A value or the Error that prevented it; Result<void> carries only the error.

#include "Platform/Core/Error.hpp"

#include <optional>
#include <utility>
#include <variant>

namespace Platform {

template <typename T>
class Result {
public:
    Result(T value) : storage_(std::move(value)) {}
    Result(Error error) : storage_(std::move(error)) {}

    // Index 0 is T, the variant's first alternative.
    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Throws std::bad_variant_access when an Error is held.
    T &value() { return std::get<0>(storage_); }
    const T &value() const { return std::get<0>(storage_); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }

    const Error &error() const { return std::get<1>(storage_); }

private:
    std::variant<T, Error> storage_;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    // No stored error means success, so a default-constructed Result<void> is ok.
    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    // Call only when ok() is false: dereferencing an empty optional is undefined.
    const Error &error() const { return *error_; }

private:
    std::optional<Error> error_;
};

} // namespace Platform
