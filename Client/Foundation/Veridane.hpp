#pragma once
// The four shared date formatters, each made once on first request (from any thread) and
// never changed afterwards.

#include "Platform/Core/DateFormatter.hpp"

namespace Veridane {

// HTTP dates ("Last-Modified"): English names and the zone written in the text.
const Platform::DateFormatter &sharedURLModDateFormatter();
// "yyMMddHHmmss".
const Platform::DateFormatter &sharedDownloaderDateFormatter();
// Date only, in the user's locale.
const Platform::DateFormatter &sharedLastPlayedDateFormatter();
// Date and short time, in the user's locale as it was when first requested.
const Platform::DateFormatter &sharedExpirationDateFormatter();

} // namespace Veridane
