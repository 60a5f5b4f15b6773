#pragma once
// "CatOverrides.dat": the last override list the store sent, as an XML property list array of
// dictionaries of strings. Read back only in exactly that shape.

#include "Client/LibraryViews/Sidebar/VDCategory.hpp"
#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <filesystem>
#include <optional>
#include <vector>

using VDCategoryOverrides = std::vector<VDCategoryDictionary>;

namespace VDCategoryOverridesFile {

inline constexpr const char *fileName = "CatOverrides.dat";

// None when the value is not an array of dictionaries whose values are all strings.
std::optional<VDCategoryOverrides> fromValue(const Platform::Value &value);

std::optional<VDCategoryOverrides> read(const std::filesystem::path &file);
Platform::Result<void> write(const std::filesystem::path &file, const VDCategoryOverrides &records);

} // namespace VDCategoryOverridesFile
