#pragma once
// Posted when the agreement window closes with the agreement accepted.

inline constexpr const char *VDEULAClosedNotification = "VDEULAClosed";
