#pragma once
// The identifier of a game's banner: a later banner of the same game replaces it, and a click
// withdraws it by the same name.

#include <string>

inline std::string VDGameNotificationIdentifier(const std::string &productID)
{
    return "VDProductID." + productID;
}
