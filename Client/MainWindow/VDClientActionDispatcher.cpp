/*
 * Turns a set of action fields into calls on the supplied targets. The dispatcher logs the fields,
 * checks the sender's address against the whitelist, then walks the table in order and stops at
 * the first row whose fields match. The rows hold no state of their own: they receive the targets
 * and headers when run, so one static table serves all dispatchers.
 */
#include "Client/MainWindow/VDClientActionDispatcher.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/MainWindow/VDMainViewRules.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <array>

namespace {

// The function is a plain pointer, so a row's lambda cannot capture anything and must take what it
// needs from its two arguments.
struct Row {
    const char *action;
    const char *result;
    const char *callback;
    void (*run)(const VDClientActionDispatcher::Targets &, const VDResponseHeaders &);
};

// Skips a target that was left empty; calling an empty std::function would throw.
template <typename Function, typename... Args> void call(const Function &function, Args &&...args)
{
    if (function)
        function(std::forward<Args>(args)...);
}

const std::array<Row, 6> &rows()
{
    using Targets = VDClientActionDispatcher::Targets;
    static const std::array<Row, 6> table{{
        {"userlogin", "userloggedin", "",
         [](const Targets &t, const VDResponseHeaders &h) { call(t.login, h); }},
        {"userlogout", "usernotloggedin", "",
         [](const Targets &t, const VDResponseHeaders &) { call(t.logout); }},
        {"userupdated", "userloggedin", "",
         [](const Targets &t, const VDResponseHeaders &h) { call(t.update, h); }},
        {"checkoutcomplete", "saved", "",
         [](const Targets &t, const VDResponseHeaders &h) {
             call(t.updateClouds);
             call(t.update, h);
         }},
        {"loginrequired", "userloggedin", VDXAPICallbackGameManagerAction,
         [](const Targets &t, const VDResponseHeaders &h) {
             // The library action is resumed after the login and My Games calls have returned. A
             // missing parameter is passed on as an empty text.
             call(t.login, h);
             call(t.showMyGames);
             call(t.resumeLibraryAction, h.value("X-OVLCLIENT-PARAMETER").value_or(""));
         }},
        {"loginrequired", "userloggedin", VDXAPICallbackDebugLastOrder,
         [](const Targets &t, const VDResponseHeaders &h) {
             call(t.login, h);
             // storeBase is called directly to build the address, outside the protection of call,
             // so it needs its own check.
             if (t.storeBase)
                 call(t.openStorePage, VDStorePageURL(VDStorePage::LastOrder, t.storeBase()));
         }},
    }};
    return table;
}

std::optional<std::string> field(const VDHeaderDict &headers, const char *name)
{
    if (auto found = headers.find(name); found != headers.end())
        return found->second;
    return std::nullopt;
}

} // namespace

bool VDXAPIHeadersMatch(const VDHeaderDict &headers, bool online, const std::string &action,
                        const std::string &result, const std::optional<std::string> &callback)
{
    if (!online)
        return false;
    // A missing header reads as none, which equals no string. So a row with an empty callback does
    // not match a message that lacks the callback header.
    if (field(headers, "X-OVLCLIENT-ACTION") != action || field(headers, "X-OVLCLIENT-RESULT") != result)
        return false;
    return !callback || field(headers, "X-OVLCLIENT-CALLBACK") == *callback;
}

// The targets are owned, but the whitelist is kept by reference and must outlive the dispatcher.
VDClientActionDispatcher::VDClientActionDispatcher(Targets targets, const VDURLWhitelist &whitelist)
    : targets_(std::move(targets)), whitelist_(whitelist)
{
}

std::optional<std::string>
VDClientActionDispatcher::parseResponseHeadersClientAction(const VDResponseHeaders &headers)
{
    const auto action = field(headers.fields, "X-OVLCLIENT-ACTION");
    VDLog(VDLogLevelTrace, "[XA] Act:  {}", VDOutside(action.value_or("(null)")));
    VDLog(VDLogLevelTrace, "[XA] Res:  {}",
          VDOutside(field(headers.fields, "X-OVLCLIENT-RESULT").value_or("(null)")));
    VDLog(VDLogLevelTrace, "[XA] Call: {}",
          VDOutside(field(headers.fields, "X-OVLCLIENT-CALLBACK").value_or("(null)")));
    // A call from another thread is logged and then handled like any other.
    if (!Platform::MainQueue::isMainThread())
        VDLog(VDLogLevelWarning, "[XA] Call: Thread != 0");
    // Any page could post the fields; only the store's own pages may act on the account.
    if (!whitelist_.passes(headers.url)) {
        VDLog(VDLogLevelError, "### XAPI action {} from a foreign page refused: {}",
              VDOutside(action.value_or("(null)")), VDOutside(headers.url));
        return std::nullopt;
    }
    // Without an isOnline target the dispatcher counts as offline. No row matches then, and a
    // known action also ends in the "Unknown XAPI action" log line below.
    const bool online = targets_.isOnline && targets_.isOnline();
    for (const Row &row : rows()) {
        // The callback is passed as a string even when empty, so it takes part in the match for
        // all rows. The two "loginrequired" rows differ in nothing else.
        if (!VDXAPIHeadersMatch(headers.fields, online, row.action, row.result, std::string(row.callback)))
            continue;
        row.run(targets_, headers);
        return std::string(row.action);
    }
    VDLog(VDLogLevelError, "### Unknown XAPI action {}", VDOutside(action.value_or("(null)")));
    return std::nullopt;
}
