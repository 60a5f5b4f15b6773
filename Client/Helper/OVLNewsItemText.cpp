/*
 * Reads text members of a news item without failing on a null item, and tests addresses by their
 * prefix.
 */
#include "Client/Helper/OVLNewsItemText.hpp"

std::string OVLItemText(const OVLNewsItem &item, const char *key)
{
    const Platform::Value *value = item ? Platform::find(*item, key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

bool OVLIsWebAddress(const std::string &url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}
