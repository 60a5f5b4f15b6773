/*
 * Builds five conversions and hands them out by name. For property lists, bookmarks and tags, null
 * and empty text stand for each other, so clearing such a field stores null. The tags go through
 * toJson() and fromJson(); the others work on the value directly. Forward may also give a message
 * that is no valid input, which works because the inspector's commit skips text that has not
 * changed.
 */
#include "Client/LibraryViews/Inspector/VDInspectorTransformers.hpp"

#include "Client/Games/VDFileBookmarks.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace {

using Platform::Value;
using json = nlohmann::json;

// Recurses through arrays and dictionaries. One date or data item at any depth makes the whole
// result nullopt, so a partly converted value is never returned.
std::optional<json> toJson(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return json(nullptr);
    case Value::Type::Boolean:
        return json(value.boolValue());
    case Value::Type::Integer:
        return json(value.integerValue());
    case Value::Type::Real:
        return json(value.doubleValue());
    case Value::Type::String:
        return json(*value.string());
    case Value::Type::Array: {
        json array = json::array();
        for (const auto &item : *value.array()) {
            auto converted = toJson(item);
            if (!converted)
                return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return array;
    }
    case Value::Type::Dictionary: {
        json object = json::object();
        for (const auto &[key, item] : *value.dictionary()) {
            auto converted = toJson(item);
            if (!converted)
                return std::nullopt;
            object[key] = std::move(*converted);
        }
        return object;
    }
    default: // dates and data have no JSON form
        return std::nullopt;
    }
}

Value fromJson(const json &value)
{
    if (value.is_boolean())
        return Value(value.get<bool>());
    // Integers come first because is_number() is true for them as well: in the other order 3 would
    // become the real 3.0.
    if (value.is_number_integer())
        return Value(value.get<std::int64_t>());
    if (value.is_number())
        return Value(value.get<double>());
    if (value.is_string())
        return Value(value.get<std::string>());
    if (value.is_array()) {
        Platform::Array array;
        for (const auto &item : value)
            array.push_back(fromJson(item));
        return Value(std::move(array));
    }
    if (value.is_object()) {
        Platform::Dictionary dictionary;
        for (const auto &[key, item] : value.items())
            dictionary[key] = fromJson(item);
        return Value(std::move(dictionary));
    }
    return Value();
}

// Only "1" reads as true. Other text, empty text included, reads as false, so this reverse refuses
// nothing: typing "true" stores false and the field then shows "0".
VDInspectorTransformer boolTransformer()
{
    return {[](const Value &value) { return std::string(value.boolValue() ? "1" : "0"); },
            [](const std::string &text) -> std::optional<Value> { return Value(text == "1"); }};
}

VDInspectorTransformer propertyListTransformer()
{
    return {[](const Value &value) {
                if (value.isNull())
                    return std::string();
                auto bytes = Platform::PropertyList::serialize(value, Platform::PropertyList::Format::Xml);
                // A value that cannot be serialized shows as empty. The inspector compares texts
                // before it stores, so leaving that field untouched does not put null over the
                // value.
                return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
            },
            [](const std::string &text) -> std::optional<Value> {
                if (text.empty())
                    return Value();
                auto parsed = Platform::PropertyList::parse(Platform::Data(text.begin(), text.end()));
                if (!parsed)
                    return std::nullopt;
                return *parsed;
            }};
}

VDInspectorTransformer bookmarkTransformer(std::shared_ptr<VDFileBookmarks> given)
{
    // Without a given object, the services are asked at each conversion and not when the
    // transformer is built, so they need not exist before a bookmark is shown or stored.
    auto bookmarks = [given] { return given ? given : VDGameServices::current()->bookmarks; };
    return {[bookmarks](const Value &value) -> std::string {
                if (value.isNull())
                    return {};
                auto facility = bookmarks();
                // Failures become text in the field, as forward has no other way to report them.
                if (!facility || !value.data())
                    return "[COULD NOT RESOLVE] not a bookmark";
                auto resolved = facility->resolveBookmark(*value.data());
                if (!resolved)
                    return "[COULD NOT RESOLVE] " + resolved.error().localizedDescription();
                return (resolved->isStale ? "[STALE] " : "") + resolved->path;
            },
            [bookmarks](const std::string &text) -> std::optional<Value> {
                if (text.empty())
                    return Value();
                auto facility = bookmarks();
                if (!facility)
                    return std::nullopt;
                // Makes a new bookmark from the typed path; if that fails the text is refused and
                // the record keeps its old one.
                auto bookmark = facility->bookmarkForPath(text);
                if (!bookmark)
                    return std::nullopt;
                return Value(*bookmark);
            }};
}

// Has no reverse, which makes isEditable() false for its field: the rounded text could not give
// back the exact size.
VDInspectorTransformer allocatedSizeTransformer()
{
    return {[](const Value &value) -> std::string {
                if (!value.isInteger() && !value.isReal())
                    return {};
                const auto bytes = static_cast<std::uint64_t>(value.integerValue());
                if (bytes == 0)
                    return {};
                // Units are powers of 1000, so 1500000 reads as 1.5 MB. The returned text is owned
                // here and must go back through g_free.
                gchar *text = g_format_size(bytes);
                std::string result(text);
                g_free(text);
                return result;
            },
            {}};
}

VDInspectorTransformer categoryTagsTransformer()
{
    return {[](const Value &value) -> std::string {
                const auto *tags = value.dictionary();
                if (!tags || tags->empty())
                    return {};
                auto converted = toJson(value);
                return converted ? converted->dump(2) : std::string();
            },
            [](const std::string &text) -> std::optional<Value> {
                if (text.empty())
                    return Value();
                // The false argument turns exceptions off, so malformed text gives a discarded
                // value. Valid JSON that is not an object, such as [1], is refused too, while "{}"
                // stores an empty dictionary, which the field then shows as empty text.
                auto parsed = json::parse(text, nullptr, false);
                if (parsed.is_discarded() || !parsed.is_object())
                    return std::nullopt;
                return fromJson(parsed);
            }};
}

} // namespace

VDInspectorTransformers::VDInspectorTransformers(std::shared_ptr<VDFileBookmarks> bookmarks)
{
    transformers_["VDBOOLPropertyTransformer"] = boolTransformer();
    transformers_["VDDictionaryPropertyTransformer"] = propertyListTransformer();
    transformers_["VDBookmarkTransformer"] = bookmarkTransformer(std::move(bookmarks));
    transformers_["VDAllocatedSizeTransformer"] = allocatedSizeTransformer();
    transformers_["VDCategoryTagsTransformer"] = categoryTagsTransformer();
}

const VDInspectorTransformer *VDInspectorTransformers::named(const std::string &name) const
{
    auto found = transformers_.find(name);
    // The map is filled only in the constructor, so the pointer stays valid as long as this object
    // does.
    return found == transformers_.end() ? nullptr : &found->second;
}
