#include "Platform/UI/GtkAlertPresenter.hpp"
#include "Platform/UI/X11Desktop.hpp"

#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <gtkmm.h>
// After gtkmm: Xlib's macros clash with its names.
#include <gdk/x11/gdkx.h>

using namespace Platform;
using OrvelleTest::runMainLoopUntil;

namespace {

class GtkAlertPresenterTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // The tests wait for the keyboard focus: a display of their own keeps other test
        // processes' windows from taking it.
        OrvelleTest::usePrivateXDisplay();
        if (!PlatformUITest::haveDisplay())
            GTEST_SKIP() << "no display";
        window = std::make_unique<Gtk::Window>();
        window->set_title("Orvelle");
        window->set_default_size(640, 420);
        auto *label = Gtk::make_managed<Gtk::Label>("The main window");
        window->set_child(*label);
    }

    void TearDown() override
    {
        presenter.reset();
        if (window)
            window->hide();
        OrvelleTest::runMainLoopFor(0.1); // lets dialogs that were answered go
    }

    // Shows the window and waits until the X server has it in its place.
    bool windowOnScreen()
    {
        window->present();
        return OrvelleTest::runMainLoopUntil([&] {
            const auto frame = window->get_mapped() ? X11Desktop::frame(*window) : std::nullopt;
            return frame && frame->width > 1;
        });
    }

    static Gtk::Button *buttonFor(Gtk::MessageDialog *dialog, int response)
    {
        return dynamic_cast<Gtk::Button *>(dialog->get_widget_for_response(response));
    }

    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<GtkAlertPresenter> presenter = std::make_unique<GtkAlertPresenter>();
    std::optional<AlertAnswer> answer;
    AlertPresenter::Completion record = [this](const AlertAnswer &a) { answer = a; };
};

} // namespace

TEST_F(GtkAlertPresenterTest, SheetWithSuppressionBoxAnsweredByItsSecondButton)
{
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }));
    AlertRequest request;
    request.title = "Move older versions of the Orvelle app to the Trash?";
    request.message = "One or more older copies of this software were found on this computer.";
    request.style = AlertStyle::Warning;
    request.buttonTitles = {"Move to Trash", "Cancel", "Show_Me"};
    request.suppressionText = AlertPresenter::defaultSuppressionText();
    request.parent = window.get();
    const AlertId id = presenter->present(request, record);

    Gtk::MessageDialog *dialog = presenter->dialog(id);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->get_transient_for(), window.get());
    EXPECT_TRUE(dialog->get_modal());
    ASSERT_TRUE(runMainLoopUntil([&] { return dialog->get_mapped() && dialog->get_width() > 0; }));

    // The check box sits in the message area, unticked as asked.
    Gtk::CheckButton *check = presenter->suppressionButton(id);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->get_parent(), dialog->get_message_area());
    EXPECT_EQ(check->get_label(), "Do not show this message again");
    EXPECT_FALSE(check->get_active());
    check->set_active(true);

    // Default button rightmost; titles are plain text, not mnemonics.
    Gtk::Button *first = buttonFor(dialog, AlertResponse::first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_next_sibling(), nullptr);
    EXPECT_EQ(first->get_label(), "Move to Trash");
    ASSERT_NE(buttonFor(dialog, AlertResponse::third), nullptr);
    EXPECT_EQ(buttonFor(dialog, AlertResponse::third)->get_label(), "Show__Me");

    OrvelleTest::runMainLoopFor(0.2);
    const auto shot = PlatformUITest::saveScreenshot(*window, dialog, "alert-sheet");
    EXPECT_FALSE(shot.empty());

    Gtk::Button *second = buttonFor(dialog, AlertResponse::second);
    ASSERT_NE(second, nullptr);
    second->activate(); // as the keyboard does: the click follows a short press animation
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->response, AlertResponse::second);
    EXPECT_TRUE(answer->suppressionChecked);
    EXPECT_FALSE(presenter->isPresented(id));
    EXPECT_EQ(presenter->dialog(id), nullptr);
    presenter->end(id); // already answered: ignored
    OrvelleTest::runMainLoopFor(0.05);
}

TEST_F(GtkAlertPresenterTest, ButtonsAndWaysOfClosing)
{
    struct Case {
        std::vector<std::string> titles;
        std::optional<std::size_t> cancel;
        bool closeByWindow; // else ended by code with the stop answer
        int buttons;
        std::optional<int> expected; // none: the close is refused
    } cases[] = {
        {{}, std::nullopt, true, 1, AlertResponse::first}, // the lone OK button
        {{"Remove"}, std::nullopt, true, 1, AlertResponse::first},
        {{"Remove", "Keep"}, 1, true, 2, AlertResponse::second}, // closing means cancel
        {{"Keep", "Relaunch"}, 0, true, 2, AlertResponse::first}, // wherever it stands
        {{"A", "B", "C", "D"}, 2, true, 3, AlertResponse::third}, // a fourth title is dropped
        {{"A", "B", "C", "D"}, 3, true, 3, std::nullopt},         // and cannot be the cancel
        {{"Remove", "Keep"}, std::nullopt, true, 2, std::nullopt}, // every answer acts
        {{"Remove", "Keep"}, 1, false, 2, AlertResponse::stop},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.titles.size());
        answer.reset();
        AlertRequest request;
        request.title = "Are you sure?";
        request.buttonTitles = c.titles;
        request.cancelButton = c.cancel;
        request.suppressionText = "Do not ask again";
        request.suppressionChecked = true;
        const AlertId id = presenter->present(request, record);
        Gtk::MessageDialog *dialog = presenter->dialog(id);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->get_transient_for(), nullptr) << "no parent: a window of its own";
        EXPECT_TRUE(dialog->get_modal());
        ASSERT_TRUE(runMainLoopUntil([&] { return dialog->get_mapped(); }));
        int buttons = 0;
        for (int r = AlertResponse::first; r <= AlertResponse::third + 1; ++r)
            buttons += buttonFor(dialog, r) != nullptr;
        EXPECT_EQ(buttons, c.buttons);
        if (c.titles.empty()) {
            EXPECT_EQ(buttonFor(dialog, AlertResponse::first)->get_label(), "OK");
        }
        if (c.closeByWindow)
            dialog->close();
        else
            presenter->end(id);
        if (!c.expected) {
            OrvelleTest::runMainLoopFor(0.2);
            EXPECT_FALSE(answer.has_value());
            EXPECT_TRUE(presenter->isPresented(id));
            EXPECT_TRUE(dialog->get_visible());
            presenter->end(id);
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->response, c.expected.value_or(AlertResponse::stop));
        EXPECT_TRUE(answer->suppressionChecked);
        EXPECT_FALSE(presenter->isPresented(id));
    }
}

TEST_F(GtkAlertPresenterTest, SheetOnAHiddenWindowWaitsForTheWindow)
{
    AlertRequest request;
    request.title = "This app is currently in Offline mode.";
    request.parent = window.get();
    const AlertId id = presenter->present(request, record);
    Gtk::MessageDialog *dialog = presenter->dialog(id);
    ASSERT_NE(dialog, nullptr);
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_FALSE(dialog->get_visible());
    window->present();
    EXPECT_TRUE(runMainLoopUntil([&] { return dialog->get_mapped(); }));
    presenter->end(id, AlertResponse::first);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->response, AlertResponse::first);
    EXPECT_FALSE(answer->suppressionChecked) << "no check box, never ticked";
}

TEST_F(GtkAlertPresenterTest, AnAlertNamingNoWindowSpeaksForTheDefaultOneTitledAndLaterOnesStayAnswerable)
{
    presenter = std::make_unique<GtkAlertPresenter>([this] { return window.get(); });
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }));
    AlertRequest failure;
    failure.title = "The game could not be unpacked.";
    const AlertId first = presenter->present(failure, record);
    AlertRequest untitled;
    untitled.message = "Only a message.";
    const AlertId second = presenter->present(untitled, [](const AlertAnswer &) {});
    for (AlertId id : {first, second}) {
        Gtk::MessageDialog *dialog = presenter->dialog(id);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->get_transient_for(), window.get());
        EXPECT_TRUE(dialog->get_modal());
        EXPECT_FALSE(dialog->get_title().empty());
        EXPECT_TRUE(runMainLoopUntil([&] { return dialog->get_mapped(); }));
    }
    EXPECT_EQ(presenter->dialog(first)->get_title().raw(), failure.title);

    // The later one answered, the one that waited is still there to answer.
    presenter->end(second, AlertResponse::first);
    EXPECT_TRUE(presenter->isPresented(first));
    EXPECT_TRUE(presenter->dialog(first)->get_visible());
    presenter->end(first, AlertResponse::first);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->response, AlertResponse::first);

    // With no window to speak for, a modal window of its own, still titled.
    window->hide();
    presenter = std::make_unique<GtkAlertPresenter>([] { return nullptr; });
    const AlertId alone = presenter->present(untitled, [](const AlertAnswer &) {});
    EXPECT_EQ(presenter->dialog(alone)->get_transient_for(), nullptr);
    EXPECT_FALSE(presenter->dialog(alone)->get_title().empty());
}

// A dialog that moves once it is drawn moves from under the pointer about to click it: it is
// in its place, centred on its window at the size it shows with, as it maps, and stays there.
// Answered, it hands the keyboard back.
TEST_F(GtkAlertPresenterTest, AnAlertIsCentredOnItsWindowAsItMapsStaysThereAndHandsTheKeyboardBack)
{
    if (!X11Desktop::isX11())
        GTEST_SKIP() << "the window manager places windows on other displays";
    ASSERT_TRUE(windowOnScreen());
    const auto middle = [](const ScreenRect &r) { return std::make_pair(r.x + r.width / 2, r.y + r.height / 2); };
    const auto centredOnWindow = [&](const std::optional<ScreenRect> &frame) {
        const auto theirs = middle(*X11Desktop::frame(*window));
        return frame && frame->width > 1 && std::abs(middle(*frame).first - theirs.first) <= 2 &&
               std::abs(middle(*frame).second - theirs.second) <= 2;
    };
    AlertRequest request;
    request.title = "“Side Road” was found in your My Games list.";
    request.message = "A longer message, so that the alert is wider and taller than its buttons alone.";
    request.buttonTitles = {"OK", "Show Me"};
    request.parent = window.get();
    const AlertId id = presenter->present(request, record);
    Gtk::MessageDialog *dialog = presenter->dialog(id);
    ASSERT_NE(dialog, nullptr);
    // Nothing else has run yet: the X server already has it where it belongs.
    const auto placed = X11Desktop::frame(*dialog);
    EXPECT_TRUE(centredOnWindow(placed)) << (placed ? placed->x : -1) << "," << (placed ? placed->y : -1);

    // Drawn, and the loop's idle work done: still there.
    int painted = 0;
    auto counting = dialog->get_frame_clock()->signal_paint().connect([&] { ++painted; });
    ASSERT_TRUE(runMainLoopUntil([&] { return dialog->get_mapped() && painted > 0; }));
    counting.disconnect();
    bool idled = false;
    Glib::signal_idle().connect_once([&] { idled = true; }, Glib::PRIORITY_LOW);
    ASSERT_TRUE(runMainLoopUntil([&] { return idled; }));
    const auto shown = X11Desktop::frame(*dialog);
    ASSERT_TRUE(placed && shown);
    EXPECT_EQ(std::make_pair(shown->x, shown->y), std::make_pair(placed->x, placed->y));
    EXPECT_TRUE(centredOnWindow(shown));

    // Answered, the keyboard goes back to the window it spoke for.
    ASSERT_TRUE(runMainLoopUntil([&] { return dialog->is_active(); }));
    presenter->end(id, AlertResponse::second);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->response, AlertResponse::second);
    EXPECT_TRUE(runMainLoopUntil([&] { return window->is_active(); }));
}

// The quit question follows the work that ends while it waits. Reworded just as the X server's
// answer to its last resize was on its way, an alert kept the earlier words' size until the
// pointer over a button asked again, and then shrank and moved from under the pointer: the
// click landed beside it. It takes its words' size at once, centred, and its button the click.
TEST_F(GtkAlertPresenterTest, AnAlertRewordedWhileItResizesTakesItsWordsSizeAtOnceAndItsButtonsClicks)
{
    if (!X11Desktop::isX11())
        GTEST_SKIP() << "the window manager places windows on other displays";
    ASSERT_TRUE(windowOnScreen());
    AlertRequest request;
    request.title = "Are you sure you want to quit?";
    request.message = "You have one or more downloads in progress.";
    request.buttonTitles = {"Cancel", "Quit"};
    request.parent = window.get();
    request.askedByUser = true;
    const AlertId id = presenter->present(request, record);
    Gtk::MessageDialog *dialog = presenter->dialog(id);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return dialog->get_mapped() && dialog->get_width() > 1; }));
    const auto wordsWidth = [&] {
        int minimum = 0, natural = 0, baseline = 0;
        dialog->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
        return natural;
    };

    // The last words come just as the X server's answer to the resize for the words before
    // them arrives, before GTK takes it in.
    struct Rewording {
        Gtk::MessageDialog *dialog;
        int awaitedWidth = 0;
        bool done = false;
    } rewording{dialog};
    const auto onConfigure = +[](GdkDisplay *, XEvent *event, Rewording *rewording) -> gboolean {
        auto *surface = rewording->dialog->get_surface()->gobj();
        if (rewording->done || event->type != ConfigureNotify ||
            event->xconfigure.window != gdk_x11_surface_get_xid(surface) ||
            event->xconfigure.width != rewording->awaitedWidth)
            return FALSE;
        rewording->dialog->property_text() = "Are you sure you want to quit?";
        rewording->dialog->property_secondary_text() = "";
        rewording->done = true;
        return FALSE;
    };
    const gulong watch =
        g_signal_connect(dialog->get_display()->gobj(), "xevent", G_CALLBACK(onConfigure), &rewording);
    dialog->property_text() = "One or more games is currently being installed to this computer’s disk.";
    dialog->property_secondary_text() =
        "Please wait until all installations are complete before quitting this application.\n\nIf you "
        "wish, you may Quit anyway. However you risk leaving one or more new games in an unplayable state.";
    rewording.awaitedWidth = wordsWidth();
    const bool reworded = runMainLoopUntil([&] { return rewording.done; });
    g_signal_handler_disconnect(dialog->get_display()->gobj(), watch);
    ASSERT_TRUE(reworded);

    // With no pointer near it, it takes the size of its words, centred on its window.
    const auto middle = [](const ScreenRect &r) {
        return std::make_pair(r.x + r.width / 2, r.y + r.height / 2);
    };
    const auto settled = [&] {
        const auto frame = X11Desktop::frame(*dialog), theirs = X11Desktop::frame(*window);
        return frame && theirs && frame->width == wordsWidth() && dialog->get_width() == frame->width &&
               std::abs(middle(*frame).first - middle(*theirs).first) <= 2 &&
               std::abs(middle(*frame).second - middle(*theirs).second) <= 2;
    };
    EXPECT_TRUE(runMainLoopUntil(settled))
        << "its words want " << wordsWidth() << " pixels; it is " << dialog->get_width() << " wide";
    auto *cancel = buttonFor(dialog, AlertResponse::first);
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(OrvelleTest::WindowDriver(*dialog).click(*cancel));
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->response, AlertResponse::first);
}

// A background alert raised over the user's question would take the click meant for it: it
// waits behind the question and comes forward once the question is answered, or, when the
// answer hides the window (Quit), waits for the window instead of flashing up as it goes.
TEST_F(GtkAlertPresenterTest, AQuestionTheUserAskedForIsNeverCoveredByABackgroundAlert)
{
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }));
    const auto background = [&](const std::string &title) {
        AlertRequest request;
        request.title = title;
        request.parent = window.get();
        return presenter->present(request, [](const AlertAnswer &) {});
    };
    const auto ask = [&](AlertPresenter::Completion answered) {
        AlertRequest request;
        request.title = "Are you sure you want to quit?";
        request.buttonTitles = {"Cancel", "Quit"};
        request.parent = window.get();
        request.askedByUser = true;
        return presenter->present(request, std::move(answered));
    };
    const AlertId earlier = background("The game could not be unpacked.");
    ASSERT_TRUE(runMainLoopUntil([&] { return presenter->dialog(earlier)->get_mapped(); }));

    // The question comes over what waited before it; what comes after waits behind it.
    const AlertId question = ask(record);
    const AlertId later = background("“Main Road” is ready to play.");
    Gtk::MessageDialog *held = presenter->dialog(later);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->get_transient_for(), window.get());
    EXPECT_FALSE(held->get_visible());
    ASSERT_TRUE(runMainLoopUntil([&] { return presenter->dialog(question)->is_active(); }));
    EXPECT_FALSE(held->get_visible());
    EXPECT_TRUE(presenter->dialog(earlier)->get_visible());

    // Answered, the held alert comes forward; the earlier one still waits its turn.
    presenter->end(question, AlertResponse::first);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(runMainLoopUntil([&] { return held->get_mapped() && held->is_active(); }));
    EXPECT_TRUE(presenter->isPresented(earlier));
    presenter->end(later, AlertResponse::first);
    presenter->end(earlier, AlertResponse::first);

    // Quit hides the window from the main loop once the answer is given.
    answer.reset();
    const AlertId quitting = ask([&](const AlertAnswer &given) {
        answer = given;
        Glib::signal_idle().connect_once([&] { window->hide(); }, Glib::PRIORITY_DEFAULT);
    });
    const AlertId behind = background("“Main Road” is ready to play.");
    presenter->end(quitting, AlertResponse::second);
    ASSERT_TRUE(answer);
    bool idled = false;
    Glib::signal_idle().connect_once([&] { idled = true; }, Glib::PRIORITY_LOW + 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return idled && !window->get_visible(); }));
    EXPECT_FALSE(presenter->dialog(behind)->get_visible());
    window->present();
    EXPECT_TRUE(runMainLoopUntil([&] { return presenter->dialog(behind)->get_mapped(); }));
}
