#pragma once
// Names the helper shares with the main application and its own defaults keys.

inline constexpr const char *OVLHelperBundleIdentifier = ORVELLE_HELPER_BUNDLE_ID;
inline constexpr const char *OVLClientBundleIdentifier = ORVELLE_CLIENT_BUNDLE_ID;

inline constexpr const char *OVLLaunchClientNotification = "LaunchClient";
inline constexpr const char *OVLHelperNotification = "OVL.Helper";

inline constexpr const char *OVLCommandKey = "command";
inline constexpr const char *OVLAppPathKey = "apppath";
inline constexpr const char *OVLPathToOwnerKey = "pathToOwner";
inline constexpr const char *OVLFirstRunDateKey = "First Run Date";
inline constexpr const char *OVLOldestNewsItemKey = "Oldest News Item";
inline constexpr const char *OVLLocalServerPortKey = "OVLLocalServerPort";

// The helper's folder names under the data folder.
inline constexpr const char *OVLDataFolderName = "OrvelleNet";
inline constexpr const char *OVLHelperFolderName = "Helper";
inline constexpr const char *OVLNotificationsFolderName = "Notifications";
inline constexpr const char *OVLLegacyHelperBundleName = "Orvelle Legacy Helper.app";

// The autostart entry of the helper, and the one an older helper wrote.
inline constexpr const char *OVLAutostartName = "net.orvelle.helper";
inline constexpr const char *OVLLegacyAutostartName = "Orvelle Legacy Helper";
