#pragma once
// Collection, date and dictionary helpers. A "key path" is a projection: a callable that
// takes an element and answers the value to compare. A projected value that is nil (an
// empty optional, a null pointer, a null Value) never matches, not even a nil value.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Extensions {

namespace detail {

template <typename T> bool isNil(const T &) { return false; }
template <typename T> bool isNil(const std::optional<T> &v) { return !v.has_value(); }
template <typename T> bool isNil(T *const &p) { return p == nullptr; }
template <typename T> bool isNil(const std::shared_ptr<T> &p) { return p == nullptr; }
inline bool isNil(const Platform::Value &v) { return v.isNull(); }

template <typename T> const T &unwrapped(const T &v) { return v; }
template <typename T> const T &unwrapped(const std::optional<T> &v) { return *v; }

template <typename Element, typename V, typename Projection>
bool matches(const Element &element, const V &value, Projection &projection)
{
    decltype(auto) projected = std::invoke(projection, element);
    return !isNil(projected) && unwrapped(projected) == value;
}

} // namespace detail

// The elements not equal to the object, in order.
template <typename T> std::vector<T> arrayByRemovingObject(const std::vector<T> &array, const T &object)
{
    std::vector<T> result;
    for (const auto &element : array)
        if (!(element == object))
            result.push_back(element);
    return result;
}

// The first element whose projected value equals the value; nullptr when none.
template <typename Container, typename V, typename Projection>
auto firstObjectWithValue(const Container &collection, const V &value, Projection projection)
    -> const typename Container::value_type *
{
    for (const auto &element : collection)
        if (detail::matches(element, value, projection))
            return &element;
    return nullptr;
}

// The first member matching both values at both projections; nullptr when none.
template <typename Container, typename V1, typename P1, typename V2, typename P2>
auto firstObjectWithValue(const Container &collection, const V1 &value, P1 projection, const V2 &value2,
                          P2 projection2) -> const typename Container::value_type *
{
    for (const auto &element : collection)
        if (detail::matches(element, value, projection) && detail::matches(element, value2, projection2))
            return &element;
    return nullptr;
}

// Every matching element in order; empty when none.
template <typename T, typename V, typename Projection>
std::vector<T> filteredArrayWithValue(const std::vector<T> &array, const V &value, Projection projection)
{
    std::vector<T> result;
    for (const auto &element : array)
        if (detail::matches(element, value, projection))
            result.push_back(element);
    return result;
}

// The elements the test accepts; the test may set its stop flag to end the walk.
template <typename T, typename Test> std::vector<T> objectsPassingTest(const std::vector<T> &array, Test test)
{
    std::vector<T> result;
    bool stop = false;
    for (std::size_t i = 0; i < array.size() && !stop; ++i)
        if (test(array[i], i, stop))
            result.push_back(array[i]);
    return result;
}

// True when the array holds fewer than two distinct values (also when empty).
template <typename T> bool allObjectsAreIdentical(const std::vector<T> &array)
{
    for (const auto &element : array)
        if (!(element == array.front()))
            return false;
    return true;
}

template <typename T, typename C> std::set<T, C> setByRemovingObject(const std::set<T, C> &set, const T &object)
{
    std::set<T, C> result = set;
    result.erase(object);
    return result;
}

// The matching members; nullopt (not an empty set) when none.
template <typename T, typename C, typename V, typename Projection>
std::optional<std::set<T, C>> filteredSetWithValue(const std::set<T, C> &set, const V &value, Projection projection)
{
    std::set<T, C> result;
    for (const auto &element : set)
        if (detail::matches(element, value, projection))
            result.insert(element);
    if (result.empty())
        return std::nullopt;
    return result;
}

// The date that many seconds after 1970: the text's leading number, 0 when it has none.
Platform::Date dateWithStringTimeIntervalSince1970(std::string_view text);

// Strictly within `hours` hours either side of the other date.
bool isWithinHours(const Platform::Date &date, std::int64_t hours, const Platform::Date &other);

// The dictionary without its null values.
Platform::Dictionary prunedDictionary(const Platform::Dictionary &dictionary);

} // namespace Extensions
