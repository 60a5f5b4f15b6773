#pragma once
// Reading a news item's text members.

#include "Client/Helper/OVLNewsWindow.hpp"

#include <string>

// The member's string, or "" when absent or not text.
std::string OVLItemText(const OVLNewsItem &item, const char *key);
// An http or https address, the only kind the helper opens or fetches.
bool OVLIsWebAddress(const std::string &url);
