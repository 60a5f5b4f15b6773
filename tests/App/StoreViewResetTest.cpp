// The reset at launch reaches the store view's own network session: its cookie file in the
// data folder's "WebKit" keeps a sign-in from one run to the next, and a full reset signs
// the user out there (the store-view reset keeps the cookies).

#include "Client/App/VDApplicationReset.hpp"
#include "Client/Shell/VDStoreWebView.hpp"
#include "Platform/Web/WebKitCookieStore.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/WebKitEnvironment.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

std::vector<std::string> cookieNames(Platform::WebView &view)
{
    auto store = Platform::WebKitCookieStore::forWebView(view);
    std::optional<std::vector<std::string>> names;
    store.getAllCookies([&](std::vector<Platform::Cookie> all) {
        names.emplace();
        for (const auto &cookie : all)
            names->push_back(cookie.name);
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return names.has_value(); }));
    return names.value_or(std::vector<std::string>{});
}

bool has(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A store view of this run signs in; the run ends, as the view goes with it.
void signInAndEndTheRun(OrvelleStandin::StandinStore &store)
{
    auto view = std::make_unique<Platform::WebView>(VDStoreWebViewConfiguration());
    bool loaded = false;
    view->setLoadFinishedHandler([&] { loaded = true; });
    view->loadURL(store.url("/signin/"));
    ASSERT_TRUE(runMainLoopUntil([&] { return loaded; }));
    ASSERT_TRUE(has(cookieNames(*view), "BinkC"));
    view.reset();
    runMainLoopFor(0.2);
}

} // namespace

TEST(StoreViewReset, FullResetSignsTheStoreViewOutAndTheStoreViewResetKeepsCookies)
{
    OrvelleTest::prepareWebKitEnvironment();
    gtk_init();
    alarm(240);
    OrvelleStandin::StandinStore store;
    store.page("/signin/", "<p>Signed in</p>", "text/html; charset=utf-8",
               {{"Set-Cookie", "BinkC=token; Path=/; Max-Age=2592000; HttpOnly"}});
    ASSERT_TRUE(store.start());

    VDResetServices services = VDWiredResetServices();
    services.killAllRunningApps = [](const std::string &) {};
    services.removePersistentDomain = [](const std::string &) {};
    services.moveToTrash = [](const std::string &) {};

    const struct {
        const char *name;
        bool everything;
        bool signedInAfter;
    } cases[] = {{"store view", false, true}, {"everything", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signInAndEndTheRun(store);
        // The next launch asks for the reset before its store view exists.
        bool done = false;
        if (c.everything)
            VDResetApplicationData(services, [&] { done = true; });
        else
            services.removeWebsiteData(true, [&] { done = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }));

        Platform::WebView next(VDStoreWebViewConfiguration());
        EXPECT_EQ(has(cookieNames(next), "BinkC"), c.signedInAfter);
    }
    alarm(0);
}
