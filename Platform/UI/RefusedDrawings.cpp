#include "Platform/UI/RefusedDrawings.hpp"

#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/StandardFolders.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace Platform::RefusedDrawings {

namespace {

// The newest refusals kept: a line of some 60 bytes each.
constexpr std::size_t mostKept = 1024;

std::mutex mutex;

std::filesystem::path listFile()
{
    return StandardFolders::cacheHome() / "orvelle" / "refused-drawings";
}

// One identity a line, oldest first.
std::deque<std::string> readList()
{
    std::deque<std::string> identities;
    std::ifstream in(listFile());
    for (std::string line; identities.size() < mostKept && std::getline(in, line);)
        identities.push_back(line);
    return identities;
}

} // namespace

std::optional<std::string> identityOf(const std::filesystem::path &file, int side)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    char identity[128];
    std::snprintf(identity, sizeof identity, "%llu %llu %lld %lld.%09ld %d",
                  static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino),
                  static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
                  static_cast<long>(status.st_mtim.tv_nsec), side);
    return std::string(identity);
}

bool refusedBefore(const std::string &identity)
{
    std::lock_guard lock(mutex);
    const auto identities = readList();
    return std::find(identities.begin(), identities.end(), identity) != identities.end();
}

void rememberRefusal(const std::string &identity)
{
    std::lock_guard lock(mutex);
    auto identities = readList();
    identities.push_back(identity);
    while (identities.size() > mostKept)
        identities.pop_front();
    const auto file = listFile();
    if (!StandardFolders::createFolderTree(file.parent_path(), 0700))
        return;
    std::string lines;
    for (const auto &line : identities)
        lines += line + '\n';
    (void)AtomicFile::writeFile(file, lines, 0600);
}

} // namespace Platform::RefusedDrawings
