/*
 * Answers where the two private folders are, asking an installed provider first and otherwise
 * using a default path under the data home, which is created before it is returned.
 */
#include "Client/Server/VDIdentityFolders.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Platform/Storage/StandardFolders.hpp"

#include <mutex>

namespace VDIdentityFolders {

namespace {

std::mutex providerMutex;
Provider installed;

std::filesystem::path created(std::filesystem::path folder)
{
    Platform::StandardFolders::createFolderTree(folder, 0700);
    return folder;
}

Provider current()
{
    // The provider is copied out, so its functions run after the lock is released and may
    // themselves call setProvider without a deadlock.
    std::lock_guard lock(providerMutex);
    return installed;
}

} // namespace

void setProvider(Provider provider)
{
    std::lock_guard lock(providerMutex);
    installed = std::move(provider);
}

std::filesystem::path metricsDirectory()
{
    // A provider's path is returned as it is; the folder is not created here.
    if (auto provider = current(); provider.metricsDirectory)
        return provider.metricsDirectory();
    return created(Platform::StandardFolders::dataHome() / "OrvelleNet" / "Identity");
}

std::filesystem::path applicationSupportHiddenDirectory()
{
    if (auto provider = current(); provider.applicationSupportHiddenDirectory)
        return provider.applicationSupportHiddenDirectory();
    return created(Platform::StandardFolders::dataHome() / VDConfigurationManager::hiddenFolderName());
}

} // namespace VDIdentityFolders
