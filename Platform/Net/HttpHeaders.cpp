/*
 * Keeps header fields in a plain vector and finds them by linear, case-blind comparison. Lookups,
 * removal and replacement all go through namesEqual, so they agree on what counts as the same
 * name.
 */
#include "Platform/Net/HttpHeaders.hpp"

#include <algorithm>
#include <strings.h>

namespace Platform {

// Comparing sizes first keeps strncasecmp within both strings and stops a prefix from matching a
// longer name.
bool HttpHeaders::namesEqual(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void HttpHeaders::add(std::string name, std::string value)
{
    fields_.emplace_back(std::move(name), std::move(value));
}

// The new field goes to the end, not to the place of the one it replaces.
void HttpHeaders::set(const std::string &name, std::string value)
{
    remove(name);
    add(name, std::move(value));
}

void HttpHeaders::remove(const std::string &name)
{
    std::erase_if(fields_, [&](const Field &f) { return namesEqual(f.first, name); });
}

// With no field to continue, the text is dropped.
void HttpHeaders::appendToLastValue(const std::string &text)
{
    if (!fields_.empty())
        fields_.back().second += text;
}

bool HttpHeaders::contains(const std::string &name) const
{
    return value(name).has_value();
}

std::optional<std::string> HttpHeaders::value(const std::string &name) const
{
    for (const auto &[fieldName, fieldValue] : fields_)
        if (namesEqual(fieldName, name))
            return fieldValue;
    return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(const std::string &name) const
{
    std::vector<std::string> result;
    for (const auto &[fieldName, fieldValue] : fields_)
        if (namesEqual(fieldName, name))
            result.push_back(fieldValue);
    return result;
}

} // namespace Platform
