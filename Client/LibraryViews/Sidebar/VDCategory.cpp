/*
 * Builds sidebar entries from string dictionaries and answers questions about their names. Both
 * factories go through the constructor, which reads the common keys, and then set what differs:
 * parent replaces the name, child adds the alternative match, and each records its index. A
 * missing or empty text value leaves its member at the default.
 */
#include "Client/LibraryViews/Sidebar/VDCategory.hpp"

#include "Platform/Core/StringsTable.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Treats a missing key and an empty value alike; the pointer leads into the dictionary and lasts
// only as long as that entry.
const std::string *nonEmpty(const VDCategoryDictionary &dictionary, const char *key)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() || found->second.empty() ? nullptr : &found->second;
}

bool isTrue(const VDCategoryDictionary &dictionary, const char *key)
{
    const auto *value = nonEmpty(dictionary, key);
    return value && *value == "1";
}

// Reads the number at the start and ignores what follows: " +12px" gives 12. Blank text gives the
// fallback, but text without a number, or with one too large for 32 bits, gives 0.
std::int32_t leadingInteger(const std::string &text, std::int32_t fallback)
{
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return fallback;
    // from_chars doesn't accept a plus sign.
    if (text[start] == '+')
        ++start;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

std::string lowerCased(std::string text)
{
    // The unsigned char parameter matters: tolower on a negative char is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// An address with a scheme is only lower-cased. Others lose their leading slashes and are joined
// to the base, which gains a slash if it lacks one: "Shop" and "//New/List" give "shop/new/list".
// A path of slashes alone gives just the base.
std::string VDResolveCategoryURL(const std::string &url, const std::string &storeBase)
{
    if (url.empty() || url.find("://") != std::string::npos || url.rfind("about:", 0) == 0)
        return lowerCased(url);
    std::string base = storeBase;
    if (!base.empty() && base.back() != '/')
        base += '/';
    const auto path = url.find_first_not_of('/');
    return lowerCased(base + (path == std::string::npos ? std::string() : url.substr(path)));
}

VDCategory::VDCategory(const VDCategoryDictionary &dictionary, const std::string &storeBase)
{
    if (const auto *english = nonEmpty(dictionary, "CatName")) {
        auto shown = Platform::localizedString(*english, "VDSidebar");
        // An empty lookup result falls back to the English name.
        name = shown.empty() ? *english : shown;
    }
    if (const auto *value = nonEmpty(dictionary, "CatIcon"))
        icon = *value;
    indent = isTrue(dictionary, "CatIndent");
    if (const auto *value = nonEmpty(dictionary, "CatURL"))
        URL = VDResolveCategoryURL(*value, storeBase);
    isOnline = isTrue(dictionary, "CatOnline");
    if (const auto *value = nonEmpty(dictionary, "CatView"))
        viewNum = leadingInteger(*value, -1);
    if (const auto *value = nonEmpty(dictionary, "CatFlag"))
        flag = leadingInteger(*value, 0);
    isEditable = isTrue(dictionary, "CatEditable");
    if (const auto *value = nonEmpty(dictionary, "CatTag"))
        tag = *value;
}

std::shared_ptr<VDCategory> VDCategory::parent(const VDCategoryDictionary &dictionary, std::int64_t index,
                                               const std::string &storeBase)
{
    auto category = std::make_shared<VDCategory>(dictionary, storeBase);
    category->name = " "; // sections are shown by images
    category->myIndex = index;
    return category;
}

std::shared_ptr<VDCategory> VDCategory::child(const VDCategoryDictionary &dictionary, std::int64_t row,
                                              const std::string &storeBase)
{
    auto category = std::make_shared<VDCategory>(dictionary, storeBase);
    // Resolved as URL is, so both have the same lower-case form.
    if (const auto *value = nonEmpty(dictionary, "CatAltMatch"))
        category->altMatch = VDResolveCategoryURL(*value, storeBase);
    category->myIndex = row;
    return category;
}

std::optional<std::string> VDCategory::dividerImageName() const
{
    if (!isDivider() || !name || name->empty())
        return std::nullopt;
    // Only letters, digits, _ and - pass: "line_2" does, while the single space that parent sets
    // does not.
    const bool plain = std::all_of(name->begin(), name->end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
    return plain ? name : std::nullopt;
}

std::optional<std::string> VDCategory::selectedChildName() const
{
    // Also covers an entry without children.
    if (selectedChildIndex >= children.size())
        return std::nullopt;
    return children[selectedChildIndex]->name;
}

bool VDCategory::selectChildByName(const std::string &childName)
{
    // Row 0 is never matched; with equal names the first wins, and without a match the selection
    // stays.
    for (std::size_t row = 1; row < children.size(); ++row) {
        if (children[row]->name == childName) {
            selectedChildIndex = row;
            return true;
        }
    }
    return false;
}
