/*
 * One static table describes each property of a game record, and the functions here answer from it
 * or from a property's kind. Checking an archived value takes two steps: acceptedTypes gives the
 * types that may occur anywhere in the value, nested ones included, and hasTopLevelType then
 * settles the outermost one. className only puts a name to a value's type for reports.
 */
#include "Client/Games/VDGameProperties.hpp"

#include <algorithm>

namespace VDGameProperties {

namespace {

using K = Kind;
using T = Platform::Value::Type;

// The kind decides which types acceptedTypes lists, so a new row needs the kind that fits its
// stored form. The last flag is false just for the transient rows at the end.
const std::vector<Info> table = {
    // Identity and store product data.
    {"GUID", K::String, true},
    {"productID", K::String, true},
    {"title", K::String, true},
    {"installDir", K::String, true},
    {"searchBundleID", K::String, true},
    {"appType", K::String, true},
    {"steamID", K::String, true},
    {"boxshot", K::String, true},
    {"boxshot2x", K::String, true},
    {"badge", K::String, true},
    {"demoDownloadEstimate", K::Number, true},
    {"fullDownloadEstimate", K::Number, true},
    {"versionInt", K::String, true},
    {"versionString", K::String, true},
    {"isSelfUpdating", K::Bool, true},
    {"isMultipleBinary", K::Bool, true},
    {"categoryName", K::String, true},
    {"cpuReq", K::String, true},
    {"cpuArch", K::String, true},
    {"appArchs", K::String, true},
    {"manualURL", K::String, true},
    {"userID", K::String, true},
    {"orderID", K::String, true},
    {"publisherID", K::String, true},
    {"regularPrice", K::String, true},
    {"salePrice", K::String, true},
    {"isPreOrder", K::Bool, true},
    {"isBackOrder", K::Bool, true},
    {"isInstallReady", K::Bool, true},
    {"hasDLC", K::Bool, true},
    {"parentPID", K::String, true},
    {"hasWrittenReview", K::Bool, true},
    // Install state.
    {"status", K::String, true},
    {"previousAppType", K::String, true},
    {"appPath", K::String, true},
    {"appBookmark", K::Data, true},
    {"folderPath", K::String, true},
    {"downloadPath", K::String, true},
    {"bundleID", K::String, true},
    {"md5Checksum", K::String, true},
    {"mountPoint", K::String, true},
    {"localGameIcon", K::String, true},
    {"localCloudLinkedProductID", K::String, true},
    {"multipleBinaryArray", K::Array, true},
    {"updateVersionInt", K::String, true},
    {"updateVersionString", K::String, true},
    {"isPurchasedDemo", K::Bool, true},
    {"allocatedSizeOnDisk", K::Number, true},
    // User data.
    {"lastPlayed", K::Date, true},
    {"totalTimePlayed", K::Number, true},
    {"hasPromptedForReview", K::Bool, true},
    {"categoryTags", K::Tags, true},
    // Transient.
    {"dummy", K::Integer, false},
    {"categoryTagsAllKeys", K::TagList, false},
    {"appURL", K::Location, false},
    {"progressBarVisible", K::Derived, false},
    {"helpButtonVisible", K::Derived, false},
    {"helpButtonImage", K::Derived, false},
    {"actionButtonTitle", K::Derived, false},
    {"progressText", K::Progress, false},
    {"progressPercentComplete", K::Progress, false},
    {"wasSubscribed", K::Bool, false},
};

} // namespace

const std::vector<Info> &all()
{
    return table;
}

// A linear, case-sensitive search. The pointer leads into the constant table, so it stays valid
// and must not be freed.
const Info *find(std::string_view name)
{
    auto it = std::find_if(table.begin(), table.end(), [&](const Info &info) { return info.name == name; });
    return it == table.end() ? nullptr : &*it;
}

// The result refers to a function-local static, so callers may keep the reference, and C++ makes
// the first initialization thread-safe.
const std::vector<Platform::Value::Type> &acceptedTypes(const Info &info)
{
    // Asked for every field of every record a load decodes: the lists are made once.
    static const std::vector<T> multipleBinaries{T::Array, T::Dictionary, T::String}, strings{T::String},
        integers{T::Integer}, data{T::Data}, dates{T::Date}, tags{T::Dictionary, T::String, T::Integer}, none;
    // Picked by name, since the switch has no case for K::Array and would return the empty list.
    if (info.name == "multipleBinaryArray")
        return multipleBinaries;
    switch (info.kind) {
    case K::String: return strings;
    case K::Number:
    // Bool shares the list of Number, which holds Integer alone: neither Boolean nor Real is in
    // it.
    case K::Bool: return integers;
    case K::Data: return data;
    case K::Date: return dates;
    case K::Tags: return tags;
    // The empty list accepts no type. The transient kinds end here, K::Integer of "dummy" among
    // them; "wasSubscribed" does not, being a Bool.
    default: return none;
    }
}

std::string className(const Platform::Value &value)
{
    switch (value.type()) {
    case Platform::Value::Type::String:
        return "NSString";
    case Platform::Value::Type::Integer:
    case Platform::Value::Type::Real:
    case Platform::Value::Type::Boolean:
        return "NSNumber";
    case Platform::Value::Type::Date:
        return "NSDate";
    case Platform::Value::Type::Data:
        return "NSData";
    case Platform::Value::Type::Array:
        return "NSArray";
    case Platform::Value::Type::Dictionary:
        return "NSDictionary";
    case Platform::Value::Type::Null:
        // Leaves the switch for the "NSNull" below; without a default, a compiler can warn when a
        // new type lacks a case.
        break;
    }
    return "NSNull";
}

// Needed where acceptedTypes lists nested types too: a bare String passes that list for
// "categoryTags", yet fails here because the outermost value must be a dictionary.
bool hasTopLevelType(const Info &info, const Platform::Value &value)
{
    switch (info.kind) {
    case K::Array: return value.isArray();
    case K::Tags: return value.isDictionary();
    default: return true; // one accepted type, checked already
    }
}

} // namespace VDGameProperties
