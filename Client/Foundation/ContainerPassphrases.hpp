#pragma once
// Passphrases of the private files' containers. They are settings with built-in defaults;
// a provider installed at start-up (user defaults) may answer other values per key.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ContainerPassphrases {

// Setting keys and their default values.
inline constexpr std::string_view gameArchiveKey = "OVLGameArchivePassphrase";
inline constexpr std::string_view sessionKey = "OVLSessionPassphrase";
inline constexpr std::string_view identityKey = "OVLIdentityPassphrase";
inline constexpr std::string_view cookieBackupKey = "OVLCookieBackupPassphrase";

inline constexpr std::string_view gameArchiveDefault = "Qb7#tLw2Ez!kRn8Vy4Hd@Xm6Pj9S";
inline constexpr std::string_view sessionDefault = "Wn5&pYc8Ta%rKv2Mx7Bq^Ls4Fd6G";
inline constexpr std::string_view identityDefault = "Ry4!cVn7Qe+Lk2Wx9Zt&Hb5Mp8Ju";
inline constexpr std::string_view cookieBackupDefault = "Gd3*Xs6Pw~Fm9Ck1Tz$Nv4Bh7Ya0";

// Answers a configured value for a key, or nullopt to keep the default.
using Provider = std::function<std::optional<std::string>(std::string_view key)>;

// Installs the provider (nullptr: defaults only). Call before the first private file is
// read or written.
void setProvider(Provider provider);

// The passphrase for the key: the provider's non-empty answer, else the key's default;
// an unknown key without a provider answer gives "".
std::string passphraseForKey(std::string_view key);

} // namespace ContainerPassphrases
