/*
 * Turns what stat reports into a plain value whose fields are compared one by one, so that two
 * looks at a path show whether its file was swapped or rewritten in between.
 */
#include "Platform/Storage/FileIdentity.hpp"

#include <sys/stat.h>

namespace Platform {

bool FileIdentity::isRegularFile() const
{
    return S_ISREG(mode);
}

FileIdentity FileIdentity::of(const struct stat &info)
{
    return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                        static_cast<unsigned long long>(info.st_ino),
                        static_cast<long long>(info.st_size),
                        static_cast<long long>(info.st_mtim.tv_sec),
                        static_cast<long long>(info.st_mtim.tv_nsec),
                        static_cast<long long>(info.st_ctim.tv_sec),
                        static_cast<long long>(info.st_ctim.tv_nsec),
                        static_cast<unsigned>(info.st_mode)};
}

std::optional<FileIdentity> FileIdentity::ofPath(const std::string &path)
{
    struct stat info {};
    // A link is described itself, so isRegularFile is false for it even when its target is a
    // regular file.
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return of(info);
}

} // namespace Platform
