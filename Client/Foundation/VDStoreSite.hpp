#pragma once
// The store's web site as alert texts name it: its display name and the address of the
// client download page, built from the store's web base. The application shell sets the
// web base from the same settings as the server endpoint table, before the alert
// catalogue is loaded.

#include <string>

inline constexpr const char *VDStoreDefaultSiteName = "Orvelle.net";
inline constexpr const char *VDStoreDefaultWebBase = "http://127.0.0.1:8080/";

std::string VDStoreSiteName();
std::string VDStoreWebBase();
// The web base followed by "download".
std::string VDStoreClientDownloadAddress();

void VDSetStoreSite(const std::string &siteName, const std::string &webBase);
