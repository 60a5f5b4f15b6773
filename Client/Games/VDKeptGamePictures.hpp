#pragma once
// The pictures game records hold from the store's image server, bounded in bytes. Once they
// pass the bound, the records whose pictures were shown least lately let go of them (and of
// their grey versions), never those a view shows now (the rows in sight and near them); a
// record read again fetches its picture again. A library holds two pictures of each of tens of
// thousands of records, and only the few of the rows near the view are shown.
// Any thread; the records let go of their pictures on the main thread, where no record's lock
// is held.

#include "Platform/UI/Image.hpp"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

class VDGame;
enum class VDArtFamily;

class VDKeptGamePictures {
  public:
    // 16 MiB: some seven hundred box shots of the store's size, many screens of rows.
    static constexpr std::size_t defaultByteLimit = 16u * 1024 * 1024;

    explicit VDKeptGamePictures(std::size_t byteLimit = defaultByteLimit);
    ~VDKeptGamePictures();
    VDKeptGamePictures(const VDKeptGamePictures &) = delete;
    VDKeptGamePictures &operator=(const VDKeptGamePictures &) = delete;

    // The record now holds `picture` for the family, fetched: counted as shown now.
    void keep(const std::shared_ptr<VDGame> &game, VDArtFamily family, const Platform::ImageRef &picture);
    // The record's picture of the family was read to be shown.
    void touch(const VDGame &game, VDArtFamily family);
    // A view starts or stops showing the record's picture of the family (as many stops as
    // starts); while one shows it, the record keeps it. Answers whether a view still does.
    bool showing(const std::shared_ptr<VDGame> &game, VDArtFamily family, bool shown);

    // The bytes counted and the pictures kept (for tests and diagnostics).
    std::size_t bytes() const;
    std::size_t count() const;

  private:
    struct Key {
        const VDGame *game;
        int family;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const
        {
            return std::hash<const void *>()(key.game) ^ std::size_t(key.family);
        }
    };
    struct Entry {
        std::weak_ptr<VDGame> game;
        std::weak_ptr<const Platform::Image> picture;
        VDArtFamily family;
        std::size_t bytes = 0;
        std::list<Key>::iterator recency;
    };
    // The views that show a record's picture of a family.
    struct Shown {
        std::weak_ptr<VDGame> game;
        int views = 0;
    };
    // Has the least lately shown let go, later on the main thread, when over the bound
    // (caller holds mutex_).
    void letGoWhenOverLocked();
    // On the main thread: the least lately shown let go until the rest fit.
    void letGoOfTheOldest();
    // Whether a view shows the entry's picture now (caller holds mutex_).
    bool shownLocked(const Key &key, const Entry &entry);

    const std::size_t byteLimit_;
    mutable std::mutex mutex_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::list<Key> recency_; // most lately shown first
    std::unordered_map<Key, Shown, KeyHash> shown_;
    std::size_t bytes_ = 0;
    bool letGoQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
