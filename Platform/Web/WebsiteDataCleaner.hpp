#pragma once
// Removes the website data of a web view configuration's network session (the session its
// views really use: its data folder, cache folder and cookie file) record by record,
// reporting each record as its removal completes. Main thread.

#include "Platform/Web/WebView.hpp"

#include <functional>
#include <string>

namespace Platform::WebsiteDataCleaner {

// Every record and every data type it holds; with keepCookies, cookies stay. `removed`
// runs on the main thread with each record's display name once its data is gone; `done`
// once every removal has ended (at once on a later turn when there was nothing to remove).
void removeAllRecords(const WebViewConfiguration &session, bool keepCookies,
                      std::function<void(const std::string &name)> removed, std::function<void()> done = {});

} // namespace Platform::WebsiteDataCleaner
