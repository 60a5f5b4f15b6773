#pragma once
// What the signed-in user's state drives in the account toolbar. The toolbar implements it
// when it is built; without one, the user state works on its own. Absent header values
// arrive as none, never as an empty title or address.

#include "Platform/UI/ResourceImages.hpp"

#include <cstdint>
#include <optional>
#include <string>

class VDUserManagerDisplay {
  public:
    virtual ~VDUserManagerDisplay() = default;

    virtual void updateDisplayName(const std::optional<std::string> &name64) = 0;
    virtual void updateDisplayAvatar(const std::optional<std::string> &avatarURL) = 0;
    virtual void updateWishlist(const std::optional<std::string> &items) = 0;
    virtual void updateRewards(std::int64_t points, std::int64_t pointSetting) = 0;
    virtual void updateWallet(double balance) = 0;
    virtual void adjustAndRecapLoginButtons() = 0;
    // Back to the look of nobody signed in, the avatar showing the guest picture.
    virtual void showSignedOutLook(const Platform::ResourceImage &guestAvatar) = 0;
    virtual void clientWentOffline() = 0;
    virtual void clientWentOnline() = 0;
};
