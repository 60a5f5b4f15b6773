/*
 * Keeps the user's own categories as an ordered list of dictionaries, each identified by a
 * numbered tag that stays the same when the name changes. Loading filters the file's rows and
 * rebuilds each accepted one through add, so entries in memory share one fixed set of keys.
 * Changes stay in memory until save is called, and sorting is a separate step left to the caller.
 */
#include "Client/LibraryViews/Sidebar/VDCustomCategories.hpp"

#include "Client/LibraryViews/Sidebar/VDCategorySections.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace {

bool isCustomTag(const std::string &tag)
{
    for (int number = 0; number < VDCustomCategories::maximum; ++number)
        if (tag == VDCustomCategories::tagForNumber(number))
            return true;
    return false;
}

VDCategoryDictionary customEntry(const std::string &name, const std::string &tag)
{
    // CatTag and CatName are always filled in, which lets the other methods read them with at()
    // without a check.
    return {{"CatName", name}, {"CatOnline", "0"}, {"CatView", "1"}, {"CatEditable", "1"}, {"CatTag", tag}};
}

} // namespace

std::string VDCustomCategories::tagForNumber(int number)
{
    char tag[16];
    // Two digits with a leading zero: 0 gives custom00, 7 gives custom07.
    std::snprintf(tag, sizeof tag, "custom%02d", number);
    return tag;
}

std::string VDCustomCategories::defaultName(int number)
{
    auto format = Platform::localizedString("Custom Category %d");
    const auto mark = format.find("%d");
    // A translation without the mark is returned unchanged. The number is put in as text, so the
    // translated string is never used as a printf format.
    if (mark == std::string::npos)
        return format;
    return format.replace(mark, 2, std::to_string(number));
}

bool VDCustomCategories::nameBefore(const std::string &left, const std::string &right)
{
    std::size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[j]);
        // Digit runs compare by value, so "Category 2" comes before "Category 10", which plain
        // character order would reverse.
        if (std::isdigit(a) && std::isdigit(b)) {
            const auto endA = std::find_if_not(left.begin() + i, left.end(), ::isdigit) - left.begin();
            const auto endB = std::find_if_not(right.begin() + j, right.end(), ::isdigit) - right.begin();
            auto runA = left.substr(i, endA - i);
            auto runB = right.substr(j, endB - j);
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // as text. No conversion to an integer takes place, so long runs cannot overflow. A
            // run of only zeros becomes empty, which makes "0" and "00" equal.
            runA.erase(0, std::min(runA.find_first_not_of('0'), runA.size()));
            runB.erase(0, std::min(runB.find_first_not_of('0'), runB.size()));
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (runA != runB)
                return runA < runB;
            // Equal runs may differ in length, so each side skips its own: for "a007b" and "a7c",
            // i becomes 4 and j becomes 2.
            i = static_cast<std::size_t>(endA);
            j = static_cast<std::size_t>(endB);
            continue;
        }
        const auto lowerA = std::tolower(a), lowerB = std::tolower(b);
        if (lowerA != lowerB)
            return lowerA < lowerB;
        ++i;
        ++j;
    }
    // One name has run out, so the one with less left comes first: "Game" before "Games". Equal
    // names give false, as the sort requires.
    return left.size() - i < right.size() - j;
}

void VDCustomCategories::load()
{
    entries_.clear();
    const auto bytes = Platform::AtomicFile::readFile(file_);
    if (!bytes) {
        // A first run: one category to drop games on, kept in memory until the list changes.
        add(defaultName(1), tagForNumber(0));
        return;
    }
    const auto parsed = Platform::PropertyList::parse(*bytes);
    const auto *array = parsed ? parsed->array() : nullptr;
    // A file that exists but holds no array leaves the list empty; the default category is only
    // for a file that could not be read.
    if (!array)
        return;
    // A hand-edited file must not make a removal strip a library tag or a shared one.
    std::set<std::string> seen;
    for (const auto &value : *array) {
        if (static_cast<int>(entries_.size()) == maximum)
            break;
        const auto dictionary = VDCategoryDictionaryFromValue(value);
        if (!dictionary)
            continue;
        const auto tag = dictionary->find("CatTag");
        const auto name = dictionary->find("CatName");
        // Of several rows with the same tag, the first is kept. A row without a name is still
        // loaded, with empty text as its name.
        if (tag == dictionary->end() || !isCustomTag(tag->second) || !seen.insert(tag->second).second)
            continue;
        add(name == dictionary->end() ? std::string() : name->second, tag->second);
    }
}

Platform::Result<void> VDCustomCategories::save() const
{
    return VDWriteCategoryDictionaries(file_, entries_);
}

std::vector<std::string> VDCustomCategories::tags() const
{
    std::vector<std::string> tags;
    for (const auto &entry : entries_)
        tags.push_back(entry.at("CatTag"));
    return tags;
}

std::optional<int> VDCustomCategories::lowestFreeNumber() const
{
    // Gaps are filled first: with custom00, custom01 and custom03 in use, the answer is 2.
    const auto used = tags();
    for (int number = 0; number < maximum; ++number)
        if (std::find(used.begin(), used.end(), tagForNumber(number)) == used.end())
            return number;
    return std::nullopt;
}

void VDCustomCategories::add(const std::string &name, const std::string &tag)
{
    // The caller provides an unused tag: load drops repeated ones, and the tree takes its number
    // from lowestFreeNumber.
    entries_.push_back(customEntry(name, tag));
}

bool VDCustomCategories::remove(const std::string &tag)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto &entry) { return entry.at("CatTag") == tag; });
    if (found == entries_.end())
        return false;
    entries_.erase(found);
    return true;
}

bool VDCustomCategories::rename(const std::string &tag, const std::string &name)
{
    // Refuses an empty name or one of only spaces, tabs and line feeds. An accepted name is stored
    // as given, without trimming.
    if (name.find_first_not_of(" \t\n") == std::string::npos)
        return false;
    for (auto &entry : entries_) {
        if (entry.at("CatTag") == tag) {
            entry["CatName"] = name;
            return true;
        }
    }
    return false;
}

void VDCustomCategories::sort()
{
    // Stable, so categories whose names compare equal keep their relative order from one sort to
    // the next.
    std::stable_sort(entries_.begin(), entries_.end(), [](const auto &a, const auto &b) {
        return nameBefore(a.at("CatName"), b.at("CatName"));
    });
}
