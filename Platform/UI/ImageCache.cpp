/*
 * Pairs a map from URL to picture with a list of URLs in order of use; a hit or an addition moves
 * its URL to the front, and additions evict from the back, under one mutex.
 */
#include "Platform/UI/ImageCache.hpp"

namespace Platform {

ImageRef ImageCache::imageForURL(const std::string &url)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(url);
    if (it == entries_.end())
        return nullptr;
    // Splicing moves the node itself, so the iterator kept in the entry stays valid.
    recency_.splice(recency_.begin(), recency_, it->second.recency);
    return it->second.image;
}

void ImageCache::addImage(const ImageRef &image, const std::string &url)
{
    if (!image || url.empty())
        return;
    // An estimate from the size in points: 100 by 50 counts as 20000, whatever the picture holds.
    const auto bytes = static_cast<std::size_t>(image->width() * image->height() * 4);
    std::lock_guard lock(mutex_);
    // Replacing a URL first takes its old bytes off the total.
    if (auto it = entries_.find(url); it != entries_.end())
        dropLocked(it);
    recency_.push_front(url);
    entries_.emplace(url, Entry{image, bytes, recency_.begin()});
    bytes_ += bytes;
    // The newest image stays even when it alone passes the limit.
    while (bytes_ > byteLimit_ && recency_.size() > 1)
        dropLocked(entries_.find(recency_.back()));
}

void ImageCache::removeImageForURL(const std::string &url)
{
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(url); it != entries_.end())
        dropLocked(it);
}

void ImageCache::removeAllImages()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    recency_.clear();
    bytes_ = 0;
}

std::size_t ImageCache::count() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// Caller holds mutex_; the map entry goes last because the other steps read it.
void ImageCache::dropLocked(std::unordered_map<std::string, Entry>::iterator it)
{
    bytes_ -= it->second.bytes;
    recency_.erase(it->second.recency);
    entries_.erase(it);
}

} // namespace Platform
