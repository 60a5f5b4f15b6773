#pragma once
// The default values of the program's settings: one table, registered in one place, so a
// stored choice always wins over them. The shared suite holds the helper's news settings.

#include "Platform/Core/Value.hpp"

#include <string>
#include <utility>
#include <vector>

namespace VDRegisteredDefaults {

// The shared defaults suite both programs read.
const char *sharedSuiteName();

// Every registered key with its default, in registration order.
const std::vector<std::pair<std::string, Platform::Value>> &table();

// Registers the table with the standard defaults; repeating it changes nothing.
void registerTable();

// The launch step: registers the table, writes "Version" = "1", synchronises and adds the
// shared suite.
void initPreferences();

} // namespace VDRegisteredDefaults
