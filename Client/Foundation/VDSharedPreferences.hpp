#pragma once
// The two news settings the application shares with the helper program: whether the
// helper shows news, and the screen corner of its news windows. Both programs keep them in
// one shared defaults domain and tell each other of a change of the news switch by
// distributed notification. Main thread only.

#include "Platform/Core/Value.hpp"
#include "Platform/System/DistributedNotifications.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace Platform {
class UserDefaults;
}

inline constexpr const char *OVLSharedDefaultsDomain = "net.orvelle.shared";

class VDSharedPreferences {
  public:
    static constexpr const char *newsDisabledKey = "OVLHelperNewsDisabled2";
    static constexpr const char *newsDisabledDateKey = "OVLHelperNewsDisabledDate";
    static constexpr const char *screenCornerKey = "OVLHelperNewsScreenCorner";
    static constexpr const char *clientToggleNotification = "OVL.Client.News.Toggle";
    static constexpr const char *helperToggleNotification = "OVL.Helper.News.Toggle";

    // Told the name of a property ("helperNews", "helperScreenCorner") after it changed.
    using ChangeHandler = std::function<void(const std::string &key)>;

    // Reads the shared domain and listens for the helper's toggle.
    VDSharedPreferences(Platform::UserDefaults &defaults, Platform::DistributedNotifications &notifications);
    VDSharedPreferences();
    ~VDSharedPreferences();
    VDSharedPreferences(const VDSharedPreferences &) = delete;
    VDSharedPreferences &operator=(const VDSharedPreferences &) = delete;

    void setChangeHandler(ChangeHandler handler) { changeHandler_ = std::move(handler); }

    // The setter the preferences pane uses: stores the value, writes the shared domain and,
    // for the news switch, tells the helper.
    void setValue(const Platform::Value &value, const std::string &key);

    void onOVLHelperNewsToggleWithNotification(const std::string &payload);

    // Plain accessors: they touch only this object.
    bool helperNews() const { return helperNews_; }
    void setHelperNews(bool on);
    std::int64_t helperScreenCorner() const { return helperScreenCorner_; }
    void setHelperScreenCorner(std::int64_t corner);

  private:
    void changed(const std::string &key);

    Platform::UserDefaults &defaults_;
    Platform::DistributedNotifications &notifications_;
    Platform::DistributedNotifications::Token observer_ = 0;
    ChangeHandler changeHandler_;
    bool helperNews_ = true;
    std::int64_t helperScreenCorner_ = 0;
};
