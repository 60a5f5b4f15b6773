#pragma once
// The one store web view of the process and what goes with it: its configuration (one
// network session, website data in the data folder, cache in the web-kit cache folder,
// SQLite cookies, no third-party cookies), the application name its agent carries, and
// its own agent read right after creation. Made once by the launch chain; the start-up
// connection, the main window and the library manager all load pages into it. Main thread.

#include "Platform/Web/WebView.hpp"

#include <functional>
#include <memory>
#include <string>

inline constexpr const char *VDClientVersion = "2.7.53";

// "OrvelleApp/2.7.53 subwebview": what the store's agent check looks for.
std::string VDApplicationNameForUserAgent();
Platform::WebViewConfiguration VDStoreWebViewConfiguration();

// The store web view; nullptr before the launch chain made it.
Platform::WebView *VDWebView();
void VDSetWebView(std::unique_ptr<Platform::WebView> view);
// The view's own agent, read when it was made.
const std::string &VDWebViewUserAgent();
void VDSetWebViewUserAgent(std::string agent);

// Removes every website data record of the store view's own session (its data folder,
// cache and cookie file), the cookies too when asked; works before the view exists, as the
// reset at launch needs. `done` runs on the main thread once the data is gone.
void VDClearAllWebKitData(bool includingCookies, std::function<void()> done = {});
