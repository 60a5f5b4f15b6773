/*
 * Clears a network session's website data in two asynchronous stages: fetch the list of records,
 * then start one removal per record. A shared Pass carries the session and callbacks through both
 * stages. Each pending callback owns a reference to it, and its destructor reports the end, so no
 * count of open removals is kept. Failures take the same route, so the end is reported then too.
 */
#include "Platform/Web/WebsiteDataCleaner.hpp"

#include "Platform/Web/WebNetworkSession.hpp"

#include <memory>
#include <webkit/webkit.h>

namespace Platform::WebsiteDataCleaner {

namespace {

using Removed = std::function<void(const std::string &)>;

// One removal of all records; it ends, and tells so, when the last record's removal let go
// of it. It holds the session, so a session no view uses yet lives until then.
struct Pass {
    Pass(WebKitNetworkSession *session, bool keepCookies, Removed removed, std::function<void()> done)
        : session(session), keepCookies(keepCookies), removed(std::move(removed)), done(std::move(done))
    {
    }
    ~Pass()
    {
        // The last removal's completion ends the pass while WebKit still holds that call.
        releaseNetworkSessionLater(session);
        if (done)
            done();
    }
    // A copy would release the session and call done a second time.
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;

    WebKitNetworkSession *session;
    bool keepCookies;
    Removed removed;
    std::function<void()> done;
};

struct RecordRemoval {
    std::shared_ptr<Pass> pass;
    std::string name;
};

// Takes back the heap object made in recordsFetched. A failed removal skips the removed callback
// but still drops its hold on the pass. The hold is dropped on return, so done comes after the
// last name is reported.
void recordRemoved(GObject *source, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<RecordRemoval> removal(static_cast<RecordRemoval *>(data));
    if (webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr) &&
        removal->pass->removed)
        removal->pass->removed(removal->name);
}

void recordsFetched(GObject *source, GAsyncResult *result, gpointer data)
{
    // Moves the hold on the pass from the heap into this frame. If the loop starts no removal,
    // because the fetch failed or nothing qualified, the pass ends when this function returns.
    std::shared_ptr<Pass> pass(
        *std::unique_ptr<std::shared_ptr<Pass>>(static_cast<std::shared_ptr<Pass> *>(data)));
    auto *manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
    GList *records = webkit_website_data_manager_fetch_finish(manager, result, nullptr);
    for (GList *item = records; item; item = item->next) {
        auto *record = static_cast<WebKitWebsiteData *>(item->data);
        auto types = webkit_website_data_get_types(record);
        if (pass->keepCookies)
            types = static_cast<WebKitWebsiteDataTypes>(types & ~WEBKIT_WEBSITE_DATA_COOKIES);
        // With keepCookies, a record holding only cookies is left with no types and is skipped;
        // one with cookies and local storage loses just the local storage.
        if (types == 0)
            continue;
        const char *name = webkit_website_data_get_name(record);
        // A one-element list gives each record its own removal, and so its own completion and
        // name.
        GList one{record, nullptr, nullptr};
        webkit_website_data_manager_remove(manager, types, &one, nullptr, recordRemoved,
                                           new RecordRemoval{pass, name ? name : ""});
    }
    g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

} // namespace

void removeAllRecords(const WebViewConfiguration &session, bool keepCookies,
                      std::function<void(const std::string &name)> removed, std::function<void()> done)
{
    auto pass =
        std::make_shared<Pass>(networkSessionFor(session), keepCookies, std::move(removed), std::move(done));
    // Read the session before the pass is moved into the fetch's data below; afterwards this
    // pointer is empty.
    WebKitWebsiteDataManager *manager = webkit_network_session_get_website_data_manager(pass->session);
    webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_ALL, nullptr, recordsFetched,
                                      new std::shared_ptr<Pass>(std::move(pass)));
}

} // namespace Platform::WebsiteDataCleaner
