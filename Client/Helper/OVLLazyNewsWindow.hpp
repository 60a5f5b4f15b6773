#pragma once
// A news window made only when the news manager first has an item for it: until then the
// helper has no window, and needs neither the toolkit's display nor the windows' pictures.

#include "Client/Helper/OVLNewsWindow.hpp"

#include <functional>
#include <memory>

class OVLLazyNewsWindow : public OVLNewsWindow {
  public:
    using Make = std::function<std::unique_ptr<OVLNewsWindow>()>;
    explicit OVLLazyNewsWindow(Make make) : make_(std::move(make)) {}

    bool isVisible() const override { return window_ && window_->isVisible(); }
    bool loadContent(const OVLNewsItem &item, bool important) override { return window().loadContent(item, important); }
    void showNewsItem() override { window().showNewsItem(); }

  private:
    OVLNewsWindow &window()
    {
        if (!window_)
            window_ = make_();
        return *window_;
    }

    Make make_;
    std::unique_ptr<OVLNewsWindow> window_;
};
