// The custom controls in a real window under Xvfb: hover buttons take their faces from the
// widget state, padded buttons size themselves to title and pads, and every image the views
// and records name is there (a missing one raises alert 900).

#include "Client/Foundation/NSImageEx.hpp"
#include "Client/LibraryViews/Controls/BoxshotTextures.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"
#include "Client/LibraryViews/Controls/VDBoxshotImageView.hpp"
#include "Client/LibraryViews/Controls/VDHoverButton.hpp"
#include "Client/LibraryViews/Controls/VDPaddedCappedHoverButton.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/Core/UserMotion.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

const std::filesystem::path resources =
    std::filesystem::path(ORVELLE_TEST_FIXTURES) / "../../Client/Resources";

class ControlsTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // Faces follow the pointer: no pointer of another test's may pass over these windows.
        OrvelleTest::usePrivateXDisplay();
        if (!PlatformUITest::haveDisplay())
            GTEST_SKIP() << "no display";
        Platform::ResourceFolder::setPath(resources);
        window = std::make_unique<Gtk::Window>();
        window->set_title("Orvelle controls test");
        window->set_default_size(320, 240);
    }
    void TearDown() override
    {
        if (window)
            window->destroy();
        Platform::ResourceFolder::setPath({});
    }
    void show()
    {
        window->present();
        ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }));
        runMainLoopFor(0.2);
    }

    std::unique_ptr<Gtk::Window> window; // made once the display is set up
};

} // namespace

TEST_F(ControlsTest, HoverButtonFacesFollowTheState)
{
    VDHoverButton button;
    button.setImageName("mg_status_standard_0");
    button.setTitle("Play");
    button.set_size_request(96, 24);
    window->set_child(button);
    show();
    EXPECT_EQ(button.faceState(), ButtonFaceState::Normal);
    button.set_state_flags(Gtk::StateFlags::PRELIGHT, false);
    EXPECT_EQ(button.faceState(), ButtonFaceState::Hover);
    button.set_state_flags(Gtk::StateFlags::ACTIVE, false);
    EXPECT_EQ(button.faceState(), ButtonFaceState::Pressed);
    button.unset_state_flags(Gtk::StateFlags::ACTIVE | Gtk::StateFlags::PRELIGHT);
    button.set_sensitive(false);
    EXPECT_EQ(button.faceState(), ButtonFaceState::Disabled);
    for (auto state : {ButtonFaceState::Normal, ButtonFaceState::Pressed, ButtonFaceState::Disabled,
                       ButtonFaceState::Hover})
        EXPECT_TRUE(button.faceImage(state)) << int(state);
    EXPECT_NE(button.faceImage(ButtonFaceState::Disabled), button.faceImage(ButtonFaceState::Normal));

    // Without "_0" every state shows the one image.
    button.setImageName("mg_buynow");
    EXPECT_EQ(button.faceImage(ButtonFaceState::Hover), button.faceImage(ButtonFaceState::Normal));
}

TEST_F(ControlsTest, PaddedButtonSizesToTitleAndPads)
{
    Gtk::Box row(Gtk::Orientation::HORIZONTAL);
    VDPaddedCappedHoverButton button;
    button.setImageName("mg_status_standard_0");
    button.setTitle("Account");
    button.setLeftTextPad(10);
    button.setRightTextPad(4);
    row.append(button);
    window->set_child(row);
    show();
    int textWidth = 0;
    int textHeight = 0;
    button.titleLabel().create_pango_layout("Account")->get_pixel_size(textWidth, textHeight);
    EXPECT_EQ(button.paddedWidth(), textWidth + 14);
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    button.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    int requestWidth = 0, requestHeight = 0;
    button.get_size_request(requestWidth, requestHeight);
    EXPECT_EQ(requestWidth, button.paddedWidth());
    EXPECT_GE(minimum, button.paddedWidth());
    EXPECT_GE(button.get_width(), button.paddedWidth());
    EXPECT_EQ(button.titleLabel().get_margin_start(), 6); // 3 points right of centre
    button.setHideTitle(true);
    EXPECT_EQ(button.paddedWidth(), 6);
    EXPECT_FALSE(button.titleLabel().get_visible());
}

TEST_F(ControlsTest, EveryNamedImageLoadsAndAMissingOneRaisesTheAlert)
{
    std::vector<std::string> names;
    for (const char *family : {"mg_status_standard_", "mg_status_alert_", "mg_status_menu_"})
        for (int i = 0; i < 4; ++i)
            names.push_back(family + std::to_string(i));
    for (const char *twin : {"mg_gearmenu_0", "mg_sort_arrows", "mg_col_sort_ascending",
                             "mg_col_sort_descending", "mg_progress_back", "mg_progress_mid",
                             "mg_progress_back_queued", "mg_empty_ayo", "mg_cant_do_that"}) {
        names.push_back(twin);
        names.push_back(std::string(twin) + "_dm");
    }
    for (const char *family : {"tb_button_user_", "tb_button_user_rightcap_"})
        for (int i = 0; i < 4; ++i)
            names.push_back(family + std::to_string(i));
    for (const char *name : {"tb_rewards_progress_back", "tb_rewards_progress_mid"})
        names.push_back(name);
    for (const char *name : {"mg_boxshot_s_missing", "mg_cloud", "mg_hidden", "mg_disabled", "mg_tag_local",
                             "mg_tag_local_linked", "mg_tag_steam", "mg_tag_origin", "mg_buynow"})
        names.push_back(name);

    std::vector<int> alerts;
    NSImageEx::setDamagedAppAlertHandler([&](int error) { alerts.push_back(error); });
    for (const auto &name : names) {
        const auto image = NSImageEx::resourceImageNamed(name);
        EXPECT_TRUE(image) << name;
        EXPECT_GT(image.width, 0) << name;
    }
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(ResourceTextures::named("mg_no_such_art"));
    EXPECT_EQ(alerts, (std::vector<int>{900}));
    NSImageEx::setDamagedAppAlertHandler({});
}

// Box art is drawn into its texture on a worker, not in the frame that first shows it, and
// kept: another view showing the same picture gets the texture without a second drawing.
TEST_F(ControlsTest, BoxArtIsMadeOffTheMainThreadOnceAndThenShown)
{
    std::atomic<int> drawings{0};
    std::atomic<bool> drawnOnMainThread{false};
    const auto mainThread = std::this_thread::get_id();
    // Twice the size of the views: each gets a texture of the pixels it draws, corners rounded.
    const auto picture = Platform::Image::drawn(
        80, 100, [&](const Cairo::RefPtr<Cairo::Context> &context, const Platform::ImageRect &rect) {
            ++drawings;
            drawnOnMainThread = drawnOnMainThread || std::this_thread::get_id() == mainThread;
            context->set_source_rgb(1, 0, 0);
            context->rectangle(rect.x, rect.y, rect.width, rect.height);
            context->fill();
        });
    Gtk::Box row(Gtk::Orientation::HORIZONTAL);
    VDBoxshotImageView first;
    VDBoxshotImageView second;
    for (auto *view : {&first, &second}) {
        view->set_size_request(40, 50);
        row.append(*view);
    }
    first.setPicture(picture);
    window->set_child(row);
    window->set_default_size(80, 50); // each view held to its least size, half the picture's
    show();
    ASSERT_TRUE(runMainLoopUntil([&] { return first.showsPicture(); }));
    EXPECT_EQ(drawings.load(), 1);
    EXPECT_FALSE(drawnOnMainThread.load());
    const int scale = std::max(1, first.get_scale_factor());
    const auto texture = first.pictureShown();
    ASSERT_TRUE(texture);
    // The picture fitted into the view's area, in pixels.
    const double fit = std::min(first.get_width() / 80.0, first.get_height() / 100.0);
    EXPECT_EQ(texture->get_width(), int(std::lround(80 * fit * scale)));
    EXPECT_EQ(texture->get_height(), int(std::lround(100 * fit * scale)));
    EXPECT_LT(texture->get_width(), 80 * scale); // not the picture's own size
    std::vector<std::uint32_t> pixels(std::size_t(texture->get_width()) * std::size_t(texture->get_height()));
    texture->download(reinterpret_cast<guchar *>(pixels.data()), std::size_t(texture->get_width()) * 4);
    EXPECT_EQ(pixels[pixels.size() / 2], 0xFFFF0000u);
    EXPECT_LT(pixels.front() >> 24, 0xFFu); // a rounded corner

    second.setPicture(picture);
    ASSERT_TRUE(runMainLoopUntil([&] { return second.showsPicture(); }));
    EXPECT_EQ(drawings.load(), 1);
}

// A scroll shows each row's picture for a frame or two: a picture whose view moved on to
// another one by then is never drawn, and the one it stays on is.
TEST_F(ControlsTest, BoxArtOfARowAScrollPassesIsNeverMade)
{
    std::atomic<int> passedDrawings{0}, keptDrawings{0};
    const auto counted = [](std::atomic<int> &drawings) {
        return Platform::Image::drawn(40, 50, [&drawings](const Cairo::RefPtr<Cairo::Context> &context,
                                                          const Platform::ImageRect &rect) {
            ++drawings;
            context->set_source_rgb(0, 0, 1);
            context->rectangle(rect.x, rect.y, rect.width, rect.height);
            context->fill();
        });
    };
    const auto passed = counted(passedDrawings);
    const auto kept = counted(keptDrawings);
    VDBoxshotImageView view;
    view.set_size_request(40, 50);
    window->set_child(view);
    show();
    // The view moves, as a scroll moves it at every step. The passed picture's wish stands for
    // as long as the test looks, however slowly the machine goes between the two frames.
    auto &textures = BoxshotTextures::shared();
    textures.setSettle(std::chrono::hours(1));
    Platform::UserMotion::noteMotion();
    view.setPicture(passed);
    // One frame shows it (and asks for its texture), the next one the row's new picture.
    ASSERT_TRUE(runMainLoopUntil([&] { return textures.waitingCount() > 0; }));
    textures.setSettle(BoxshotTextures::defaultSettle);
    Platform::UserMotion::noteMotion();
    view.setPicture(kept);
    ASSERT_TRUE(runMainLoopUntil([&] { return view.showsPicture(); }));
    // The passed picture's wish went with it, unmade.
    EXPECT_EQ(textures.unmadeCount(), 0u);
    runMainLoopFor(0.1);
    EXPECT_EQ(passedDrawings.load(), 0);
    EXPECT_EQ(keptDrawings.load(), 1);
}
