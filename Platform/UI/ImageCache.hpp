#pragma once
// Decoded images by URL, in memory, least recently used dropped first once the pixels held
// pass the byte limit. Thread-safe.

#include "Platform/UI/Image.hpp"

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Platform {

class ImageCache {
public:
    explicit ImageCache(std::size_t byteLimit = 128u * 1024 * 1024) : byteLimit_(byteLimit) {}

    ImageRef imageForURL(const std::string &url);
    void addImage(const ImageRef &image, const std::string &url);
    void removeImageForURL(const std::string &url);
    void removeAllImages();
    std::size_t count() const;

private:
    struct Entry {
        ImageRef image;
        std::size_t bytes;
        std::list<std::string>::iterator recency;
    };
    void dropLocked(std::unordered_map<std::string, Entry>::iterator it);

    const std::size_t byteLimit_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> recency_; // most recent first
    std::size_t bytes_ = 0;
};

} // namespace Platform
