#pragma once
// The user's own categories of My Games, kept in "Custom Categories.plist": at most 14
// entries tagged "custom00" to "custom13", sorted by name with numbers compared as numbers.

#include "Client/LibraryViews/Sidebar/VDCategory.hpp"
#include "Platform/Core/Result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class VDCustomCategories {
  public:
    static constexpr int maximum = 14;

    explicit VDCustomCategories(std::filesystem::path file) : file_(std::move(file)) {}

    // A missing file gives one default category in memory (nothing written); an unreadable
    // file or one that is no property list gives none. Only entries with a unique tag of the
    // custom range count, and only the first 14 of them.
    void load();
    // Written atomically as an XML property list.
    Platform::Result<void> save() const;

    const std::vector<VDCategoryDictionary> &entries() const { return entries_; }
    std::vector<std::string> tags() const;

    // The lowest number whose tag no entry uses; none when all 14 are used.
    std::optional<int> lowestFreeNumber() const;
    void add(const std::string &name, const std::string &tag);
    // Removes the entry with that tag; false when there is none.
    bool remove(const std::string &tag);
    // Stores a new name; an empty (or blank) name is refused.
    bool rename(const std::string &tag, const std::string &name);
    void sort();

    static std::string tagForNumber(int number);
    // "Custom Category %d" in the user's language, with the number.
    static std::string defaultName(int number);
    // Numeric-aware, case-insensitive order: "Games 2" before "Games 10".
    static bool nameBefore(const std::string &left, const std::string &right);

  private:
    std::filesystem::path file_;
    std::vector<VDCategoryDictionary> entries_;
};
