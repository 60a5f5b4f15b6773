#pragma once
// The bytes of a folder's many small files kept in one file, each beside the identity its file
// had when it was read. Reading such a folder costs several system calls a file, and on a cold
// disk a seek a file; a pack is read in one go. A file's bytes come from the pack only while the
// file still has that identity, and only when they are whole; a pack that is missing, torn or
// of another folder serves nothing. It is a cache: deleting it loses nothing.

#include "Platform/Core/Result.hpp"
#include "Platform/Storage/FileIdentity.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Platform {

class FolderPack {
public:
    // The pack at `path` if it is whole and packs `folder`; otherwise an empty one.
    static std::shared_ptr<const FolderPack> open(const std::filesystem::path &path, const std::string &folder);

    FolderPack() = default;
    ~FolderPack();
    FolderPack(const FolderPack &) = delete;
    FolderPack &operator=(const FolderPack &) = delete;

    std::size_t size() const { return entries_.size(); }
    // The bytes kept for the folder's file `name` while it has `identity`. Any thread.
    std::optional<std::string_view> bytesFor(std::string_view name, const FileIdentity &identity) const;

    // Writes a new pack beside `path`, which replaces the old one at commit and not before.
    // A file changed within `racyWindow` of the writing is left out: file times are coarse, and a
    // later write in place within the same tick would leave its identity as it was.
    class Writer {
    public:
        Writer(std::filesystem::path path, std::string folder, std::chrono::seconds racyWindow = std::chrono::seconds(2));
        ~Writer();
        Writer(const Writer &) = delete;
        Writer &operator=(const Writer &) = delete;

        // False when the file is left out (changed too recently).
        bool add(std::string_view name, const FileIdentity &identity, std::string_view bytes);
        Result<void> commit();

    private:
        struct Placed;
        std::filesystem::path path_, temporary_;
        std::string folder_;
        std::FILE *file_ = nullptr;
        std::uint64_t written_ = 0;
        std::string index_;
        std::uint64_t count_ = 0;
        long long settledBefore_ = 0; // nanoseconds since the epoch
        bool failed_ = false;

        void put(const void *bytes, std::size_t size);
    };

private:
    struct Entry {
        FileIdentity identity;
        std::uint64_t offset = 0, length = 0;
        std::uint32_t checksum = 0;
    };
    const unsigned char *mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
    std::unordered_map<std::string_view, Entry> entries_;

    bool readIndex(const std::string &folder);
};

} // namespace Platform
