#pragma once
// Removes the website data of the default WebKit network session (the one the store view
// uses) record by record, reporting each record as its removal completes. Main thread.

#include <functional>
#include <string>

namespace Platform::WebsiteDataCleaner {

// Every record and every data type it holds; with keepCookies, cookies stay. `removed`
// runs on the main thread with each record's display name once its data is gone.
void removeAllRecords(bool keepCookies, std::function<void(const std::string &name)> removed);

} // namespace Platform::WebsiteDataCleaner
