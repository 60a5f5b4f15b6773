#pragma once
// One entry of the sidebar's two-level category tree: a section (parent) or a row of a
// section's list (child), read from a category dictionary of string values.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using VDCategoryDictionary = std::map<std::string, std::string>;

enum VDCategoryFlag : std::int32_t {
    VDCategoryFlagNone = 0,
    VDCategoryFlagMyGames = 1,
    VDCategoryFlagHome = 2,
    VDCategoryFlagPurchases = 3,
    VDCategoryFlagDemos = 4,
    VDCategoryFlagDivider = 5,
    VDCategoryFlagForum = 6,
    VDCategoryFlagSupport = 7,
    VDCategoryFlagStoreHelp = 8,
    VDCategoryFlagPreferences = 9,
    VDCategoryFlagWishlist = 12,
    VDCategoryFlagSkipped = 13,
    VDCategoryFlagNotImplemented = 99,
};

inline constexpr std::uint64_t VDCategoryNoIndex = ~std::uint64_t(0);

class VDCategory {
  public:
    // storeBase resolves "CatURL" paths (anything without a scheme) against the store.
    VDCategory(const VDCategoryDictionary &dictionary, const std::string &storeBase);

    static std::shared_ptr<VDCategory> parent(const VDCategoryDictionary &dictionary, std::int64_t index,
                                              const std::string &storeBase);
    static std::shared_ptr<VDCategory> child(const VDCategoryDictionary &dictionary, std::int64_t row,
                                             const std::string &storeBase);

    bool indent = false;
    bool isOnline = false;
    bool isEditable = false;
    bool notImplemented = false;
    std::int32_t viewNum = -1;
    std::int32_t flag = VDCategoryFlagNone;
    std::optional<std::string> name;
    std::optional<std::string> icon;
    std::optional<std::string> URL;
    std::optional<std::string> altMatch;
    std::optional<std::string> tag;
    std::weak_ptr<VDCategory> parentCategory;
    std::vector<std::shared_ptr<VDCategory>> children;
    std::int64_t myIndex = 0;
    std::uint64_t selectedChildIndex = VDCategoryNoIndex;

    // The resource image of a divider: its shown name, only when that is a plain name (the
    // name may come from the server).
    std::optional<std::string> dividerImageName() const;
    bool isDivider() const { return flag == VDCategoryFlagDivider; }

    void addChild(std::shared_ptr<VDCategory> category) { children.push_back(std::move(category)); }
    std::optional<std::string> selectedChildName() const;
    // The first child from row 1 on (never the header) with that name.
    bool selectChildByName(const std::string &childName);
};

// A category URL as stored: lower-cased, a path resolved against the store's base address.
std::string VDResolveCategoryURL(const std::string &url, const std::string &storeBase);
