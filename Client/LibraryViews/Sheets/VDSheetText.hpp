#pragma once

#include "Client/Games/VDGameServices.hpp"

#include <string>

// The library sheets' texts come from the alerts' strings table.
inline std::string sheetText(const std::string &key)
{
    return VDGameServices::current()->localized("VDAlerts", key);
}
