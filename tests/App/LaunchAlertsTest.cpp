/*
 * Raises the launch's alerts as real GTK dialogs and answers them from code. The fixture's tests
 * install a recording presenter, wait until its newest dialog is on screen, save a picture and end
 * the dialog by id with a response number, then check what the launch code did. One test holds the
 * instance lock itself and runs the application against it. The last test uses no fixture: it runs
 * a first copy in this process and spawns the built program as the second.
 */
#include "Client/App/OrvelleApplication.hpp"
#include "Client/App/VDResetQuestion.hpp"
#include "Client/App/VDSingleInstanceLock.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/Storage/FileLock.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/App/RecordingGtkAlerts.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <filesystem>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using OrvelleTest::runMainLoopUntil;

namespace {

class LaunchAlertsTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // GTK itself has to be up before a dialog can be built. The second call sets up gtkmm's
        // C++ wrappers, which a Gtk::Application would otherwise do, and the reset test creates
        // none.
        gtk_init();
        Gtk::init_gtkmm_internals();
        alerts_ = std::make_shared<RecordingGtkAlerts>();
        VDSetAlertPresenter(alerts_);
    }
    // The presenter is global, so clearing it keeps later tests from reaching this test's
    // recorder.
    void TearDown() override { VDSetAlertPresenter(nullptr); }

    // Waits for the newest alert to be drawn and pictures it.
    void pictureLastAlert(const std::string &name)
    {
        // A dialog can be mapped before it has a size, so both are awaited. A failed ASSERT
        // returns from this helper only; the calling test goes on, already marked as failed.
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *dialog = alerts_->lastDialog();
            return dialog && dialog->get_mapped() && dialog->get_width() > 0;
        }));
        OrvelleTest::runMainLoopFor(0.2);
        EXPECT_TRUE(
            OrvelleTest::saveWidgetSnapshot(*alerts_->lastDialog(), fs::path(ORVELLE_TEST_OUTPUT) / name));
    }

    std::shared_ptr<RecordingGtkAlerts> alerts_;
};

// Lists the paths of regular files, not their contents. A root that does not exist sets the error
// code and yields the end iterator, so the answer is an empty list, not an exception.
std::vector<fs::path> filesBelow(const fs::path &root)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         ++it)
        if (it->is_regular_file())
            files.push_back(it->path());
    return files;
}

} // namespace

TEST_F(LaunchAlertsTest, ResetQuestionsWaitForTheirAnswerAndOnlyResetActs)
{
    struct Case {
        VDResetKind kind;
        int answer;
        const char *picture;
        bool everything, storeView;
    };
    // Each kind is asked twice, once confirmed with 1001 and once turned down, by 1000 or by the
    // stop response. Only the 1001 rows expect an effect, and a row without a picture name skips
    // the snapshot.
    const Case cases[] = {
        {VDResetKind::Everything, 1000, "reset-question-everything.png", false, false},
        {VDResetKind::Everything, 1001, nullptr, true, false},
        {VDResetKind::StoreView, 1001, "reset-question-store-view.png", false, true},
        {VDResetKind::StoreView, Platform::AlertResponse::stop, nullptr, false, false},
    };
    for (const auto &c : cases) {
        bool next = false, websiteCookiesKept = false, everything = false, storeView = false;
        VDResetServices services;
        // The stubs tell the two resets apart: killing the running apps marks a full reset, and
        // removing website data with the cookies kept marks a store-view reset. The second row,
        // Everything with 1001, therefore also fails if the full reset asks to keep the cookies.
        services.killAllRunningApps = [&](const std::string &) { everything = true; };
        services.removePersistentDomain = [](const std::string &) {};
        services.moveToTrash = [](const std::string &) {};
        services.removeWebsiteData = [&](bool keepCookies, std::function<void()> done) {
            websiteCookiesKept = keepCookies;
            storeView = storeView || keepCookies;
            done();
        };
        VDAskResetQuestion(c.kind, services, [&] { next = true; });
        if (c.picture)
            pictureLastAlert(c.picture);
        // Gives a continuation that was wrongly queued before the answer time to run and set next.
        OrvelleTest::runMainLoopFor(0.05);
        EXPECT_FALSE(next) << "the chain waits for the answer";
        const auto &request = alerts_->requests.back();
        ASSERT_EQ(request.buttonTitles.size(), 2u);
        EXPECT_EQ(request.buttonTitles[0], "Cancel");
        EXPECT_EQ(request.buttonTitles[1], "Reset");
        EXPECT_EQ(request.title.find("“Store” view") != std::string::npos, c.kind == VDResetKind::StoreView);
        alerts_->end(alerts_->ids.back(), c.answer);
        ASSERT_TRUE(runMainLoopUntil([&] { return next; }));
        EXPECT_EQ(everything, c.everything);
        EXPECT_EQ(storeView, c.storeView);
    }

    bool next = false;
    // With nothing to reset, next has to be called before the function returns, as the main loop
    // is not run here. The empty services show that no callback is needed for it.
    VDAskResetQuestion(VDResetKind::None, VDResetServices{}, [&] { next = true; });
    EXPECT_TRUE(next);
}

TEST_F(LaunchAlertsTest, ASecondCopyStopsAtTheAlertAndQuitsWithoutLoadingOrWriting)
{
    const fs::path data = Platform::StandardFolders::dataHome();
    fs::create_directories(VDSingleInstanceLock::defaultPath().parent_path());
    // The test plays the first copy by holding the lock until it ends. The assertion checks both
    // that the call succeeded and that it returned a lock.
    auto firstCopy = Platform::FileLock::acquire(VDSingleInstanceLock::defaultPath());
    ASSERT_TRUE(firstCopy && *firstCopy);
    // Listed after the lock's folder and file exist, so these appear in both lists and only files
    // added or removed by the second copy make a difference.
    const auto filesBefore = filesBelow(data);
    const auto settingsBefore = filesBelow(Platform::StandardFolders::configHome());

    OrvelleStandin::StandinStore store;
    ASSERT_TRUE(store.start());
    auto app = OrvelleApplication::create();
    bool pictured = false;
    // The alert comes up during start-up; once drawn, picture it and answer it.
    Glib::signal_timeout().connect(
        [&] {
            // run() blocks, so this timer has to be connected before it. Returning true polls
            // again after 100 ms; returning false removes the timer once the alert is answered.
            auto *dialog = alerts_->lastDialog();
            if (!dialog || !dialog->get_mapped() || dialog->get_width() == 0)
                return true;
            pictured = OrvelleTest::saveWidgetSnapshot(*dialog,
                                                       fs::path(ORVELLE_TEST_OUTPUT) / "already-running.png");
            alerts_->end(alerts_->ids.back(), 1000);
            return false;
        },
        100);
    std::string storeURL = store.baseURL();
    std::vector<std::string> arguments{"orvelle", "--non-unique", "--store-url", storeURL};
    // argv points into the strings of arguments, so that vector must stay alive and unchanged
    // while run() uses it.
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    const int status = app->run(static_cast<int>(argv.size()), argv.data());

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(pictured);
    ASSERT_EQ(alerts_->requests.size(), 1u);
    EXPECT_EQ(alerts_->requests[0].title, "This computer is already running a copy of the Orvelle app.");
    EXPECT_EQ(alerts_->requests[0].buttonTitles, std::vector<std::string>{"Quit"});
    EXPECT_TRUE(!app->delegate() || !app->delegate()->uiController());
    EXPECT_TRUE(store.requestLog().empty());
    EXPECT_EQ(filesBelow(data), filesBefore);
    EXPECT_EQ(filesBelow(Platform::StandardFolders::configHome()), settingsBefore);
}

TEST(SecondStart, HandsItsLinkToTheRunningCopyAndExits)
{
    const std::string program = std::string(ORVELLE_BUILD_APP_DIR "/Contents/MacOS/orvelle");
    if (!fs::exists(program))
        GTEST_SKIP() << "the application is not built";
    Gtk::init_gtkmm_internals();
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value("1"), "AcceptedEULA");
    // The test program lives outside the bundle: its art comes from the sources, or the first
    // copy finds its pictures missing and calls itself damaged.
    Platform::ResourceFolder::setPath(std::filesystem::path(ORVELLE_TEST_FIXTURES) / "../../Client/Resources");
    OrvelleStandin::StandinStore store;
    ASSERT_TRUE(store.start());

    auto first = OrvelleApplication::create();
    std::vector<std::string> opened;
    std::optional<int> secondStatus;
    first->signal_open().connect(
        [&](const Gio::Application::type_vec_files &files, const Glib::ustring &) {
            for (const auto &file : files)
                opened.push_back(file->get_uri());
        },
        true);
    bool started = false;
    // The second program starts only once this copy is active, so there is a running instance to
    // receive the link. The started flag keeps a further activation from spawning another.
    first->signal_activate().connect([&] {
        if (started)
            return;
        started = true;
        // A real second program, in the same home and session.
        std::vector<std::string> argv{program, "--store-url", store.baseURL(), "orvelle://run/4242"};
        GPid pid = 0;
        std::vector<char *> raw;
        for (auto &argument : argv)
            raw.push_back(argument.data());
        raw.push_back(nullptr);
        // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would reap the child itself, and the child watch
        // below could not obtain its exit status.
        ASSERT_TRUE(g_spawn_async(nullptr, raw.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                  &pid, nullptr));
        g_child_watch_add(
            pid,
            [](GPid child, gint status, gpointer data) {
                *static_cast<std::optional<int> *>(data) = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                g_spawn_close_pid(child);
            },
            &secondStatus);
    });
    // Both read this test's locals: they must not outlive it.
    sigc::connection watch = Glib::signal_timeout().connect(
        [&] {
            // The exit and the link can arrive in either order, so the first copy quits only when
            // it has both.
            if (!secondStatus || opened.empty())
                return true;
            first->quit();
            return false;
        },
        50);
    // Ends the run after 60 seconds if either never arrives; the comparisons at the end then fail,
    // instead of the test hanging.
    sigc::connection giveUp = Glib::signal_timeout().connect_seconds(
        [&] {
            first->quit();
            return false;
        },
        60);
    std::string storeURL = store.baseURL();
    std::vector<std::string> arguments{"orvelle", "--store-url", storeURL};
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    EXPECT_EQ(first->run(static_cast<int>(argv.size()), argv.data()), 0);
    watch.disconnect();
    giveUp.disconnect();
    VDSingleInstanceLock::release();

    EXPECT_EQ(secondStatus, std::optional<int>(0));
    EXPECT_EQ(opened, std::vector<std::string>{"orvelle://run/4242"});
}
