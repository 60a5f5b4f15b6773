/*
 * Looks up a passphrase by key, asking the installed provider first and the table of defaults
 * second. Both functions share the provider, which one mutex guards.
 */
#include "Client/Foundation/ContainerPassphrases.hpp"

#include <array>
#include <mutex>
#include <utility>

namespace ContainerPassphrases {

namespace {

std::mutex providerMutex;
Provider installed;

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> defaults = {{
    {gameArchiveKey, gameArchiveDefault},
    {sessionKey, sessionDefault},
    {identityKey, identityDefault},
    {cookieBackupKey, cookieBackupDefault},
}};

} // namespace

void setProvider(Provider provider)
{
    std::lock_guard lock(providerMutex);
    installed = std::move(provider);
}

std::string passphraseForKey(std::string_view key)
{
    // The provider is copied under the lock and called after its release, so one that calls back
    // into this namespace does not deadlock.
    Provider provider;
    {
        std::lock_guard lock(providerMutex);
        provider = installed;
    }
    if (provider) {
        if (auto value = provider(key); value && !value->empty())
            return *value;
    }
    for (const auto &[name, value] : defaults) {
        if (name == key)
            return std::string(value);
    }
    return {};
}

} // namespace ContainerPassphrases
