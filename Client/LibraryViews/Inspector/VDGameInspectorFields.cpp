/*
 * Builds the inspector's field list from the property table, then turns values into text and typed
 * text into values. A named transformer comes first in text(), isEditable() and value(). Without
 * one, the value's own type decides how it is shown and the property's kind decides how text is
 * read. The window compares and stores through text() and value() together, so a change of format
 * in one needs the other to follow.
 */
#include "Client/LibraryViews/Inspector/VDGameInspectorFields.hpp"

#include "Client/Games/VDGameProperties.hpp"

#include <charconv>
#include <cmath>
#include <ctime>

namespace {

using Kind = VDGameProperties::Kind;
using Platform::Value;

// These names must match the keys in VDInspectorTransformers: an unknown name makes the field fall
// back to plain text without an error.
std::string transformerForKind(Kind kind, std::string_view key)
{
    switch (kind) {
    case Kind::Bool:
        return "VDBOOLPropertyTransformer";
    case Kind::Data:
        return "VDBookmarkTransformer";
    case Kind::Array:
        return "VDDictionaryPropertyTransformer";
    case Kind::Tags:
        return "VDCategoryTagsTransformer";
    case Kind::Number:
        return key == "allocatedSizeOnDisk" ? "VDAllocatedSizeTransformer" : std::string();
    default:
        return {};
    }
}

bool isShown(Kind kind)
{
    switch (kind) {
    case Kind::Derived:
    case Kind::Progress:
    case Kind::Integer:
    case Kind::TagList:
    case Kind::Location:
        return false;
    default:
        return true;
    }
}

std::string numberText(const Value &value)
{
    if (value.isInteger())
        return std::to_string(value.integerValue());
    if (value.isReal()) {
        const double number = value.doubleValue();
        // Whole numbers print without decimals: 3.0 gives "3", 2.5 gives "2.500000". Below 1e15 a
        // double holds whole numbers exactly and the cast cannot overflow.
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return std::to_string(static_cast<long long>(number));
        return std::to_string(number);
    }
    return {};
}

std::optional<Value> parseNumber(const std::string &text)
{
    if (text.empty())
        return Value();
    std::int64_t integer = 0;
    // Each parse must use up the whole text: "12" is an integer, "12.5" stops at the point and
    // goes on to the real parse, "12abc" is refused.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
    if (error == std::errc() && end == text.data() + text.size())
        return Value(integer);
    double real = 0;
    auto [realEnd, realError] = std::from_chars(text.data(), text.data() + text.size(), real);
    // from_chars also reads "inf" and "nan"; isfinite refuses them.
    if (realError == std::errc() && realEnd == text.data() + text.size() && std::isfinite(real))
        return Value(real);
    return std::nullopt;
}

std::string dateText(const Value &value)
{
    const auto date = value.date();
    if (!date)
        return {};
    const std::time_t seconds = static_cast<std::time_t>(date->secondsSince1970);
    std::tm parts{};
    // gmtime_r gives UTC, which the fixed +0000 relies on, and returns null for a year that does
    // not fit.
    if (!gmtime_r(&seconds, &parts))
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

} // namespace

VDGameInspectorFields::VDGameInspectorFields(const VDInspectorTransformers &transformers)
    : transformers_(transformers)
{
}

const std::vector<VDGameInspectorField> &VDGameInspectorFields::all()
{
    static const auto fields = [] {
        std::vector<VDGameInspectorField> result;
        for (const auto &info : VDGameProperties::all())
            if (isShown(info.kind))
                result.push_back({std::string(info.name), transformerForKind(info.kind, info.name)});
        return result;
    }();
    return fields;
}

std::string VDGameInspectorFields::text(const VDGameInspectorField &field, const Value &value) const
{
    if (const auto *transformer = transformers_.named(field.transformer))
        return transformer->forward(value);
    if (const auto *string = value.string())
        return *string;
    if (value.isDate())
        return dateText(value);
    return numberText(value);
}

bool VDGameInspectorFields::isEditable(const VDGameInspectorField &field) const
{
    if (const auto *transformer = transformers_.named(field.transformer))
        return static_cast<bool>(transformer->reverse);
    // value() refuses dates and unknown keys too; keep the two in step.
    const auto *info = VDGameProperties::find(field.key);
    return info && info->kind != Kind::Date;
}

std::optional<Value> VDGameInspectorFields::value(const VDGameInspectorField &field,
                                                  const std::string &text) const
{
    if (const auto *transformer = transformers_.named(field.transformer))
        return transformer->reverse ? transformer->reverse(text) : std::nullopt;
    const auto *info = VDGameProperties::find(field.key);
    if (!info || info->kind == Kind::Date)
        return std::nullopt;
    if (info->kind == Kind::Number)
        return parseNumber(text);
    // Other kinds take the text as a string even when it is empty, whereas an empty number becomes
    // null.
    return Value(text);
}
