#pragma once
// What the news manager needs of a window that shows one news item.

#include "Platform/Core/Value.hpp"

#include <memory>

using OVLNewsItem = std::shared_ptr<Platform::Dictionary>;

class OVLNewsWindow {
  public:
    virtual ~OVLNewsWindow() = default;
    virtual bool isVisible() const = 0;
    // True when the item's content, image included, is ready to show now.
    virtual bool loadContent(const OVLNewsItem &item, bool important) = 0;
    virtual void showNewsItem() = 0;
};
