/*
 * Passes the store's address between programs through one key of the shared defaults domain.
 */
#include "Client/Foundation/OVLSharedStoreSite.hpp"

#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Platform/Storage/UserDefaults.hpp"

Platform::Result<void> OVLPublishStoreWebSite(Platform::UserDefaults &defaults, const std::string &webBase)
{
    // Edits only this key inside the domain's dictionary; the callback leaves the others alone.
    return defaults.updatePersistentDomain(OVLSharedDefaultsDomain, [&](Platform::Dictionary &domain) {
        domain[OVLStoreWebSiteKey] = Platform::Value(webBase);
    });
}

std::optional<std::string> OVLReadStoreWebSite(const Platform::UserDefaults &defaults)
{
    const auto domain = defaults.persistentDomainForName(OVLSharedDefaultsDomain);
    if (!domain)
        return std::nullopt;
    const Platform::Value *found = Platform::find(*domain, OVLStoreWebSiteKey);
    // A missing, non-string or empty value all read as no address.
    if (!found || !found->string() || found->string()->empty())
        return std::nullopt;
    return *found->string();
}
