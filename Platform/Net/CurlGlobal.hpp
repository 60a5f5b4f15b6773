#pragma once
// libcurl's process-wide set-up, done once before the first handle is made.

namespace Platform::CurlGlobal {

void ensureInitialised();

} // namespace Platform::CurlGlobal
