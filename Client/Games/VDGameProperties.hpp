#pragma once
// The property table of game records: every named property in declaration order, its kind
// and whether it is written to the archive file.

#include "Platform/Core/Value.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace VDGameProperties {

enum class Kind {
    String, Number, Bool, Data, Date, Array, Tags, // stored
    Integer,                                       // dummy
    TagList,                                       // categoryTagsAllKeys
    Derived,                                       // row state computed from the status
    Location,                                      // appURL
    Progress,                                      // progressText, progressPercentComplete
};

struct Info {
    std::string_view name;
    Kind kind;
    bool archived;
};

const std::vector<Info> &all();
// nullptr for a name the record does not have.
const Info *find(std::string_view name);
// The platform class a value of the type would have, for reports ("NSString", "NSNumber", …).
std::string className(const Platform::Value &value);
// Types the archive reader accepts for the key (nested values included).
const std::vector<Platform::Value::Type> &acceptedTypes(const Info &info);
// The top-level type an archived value of the key must have.
bool hasTopLevelType(const Info &info, const Platform::Value &value);

} // namespace VDGameProperties
