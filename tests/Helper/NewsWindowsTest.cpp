// The news and promotion windows in a real GTK window under Xvfb, with their report
// requests going to the stand-in store.

#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLHelperWindowController.hpp"
#include "Client/Helper/OVLNewsPlacement.hpp"
#include "Client/Helper/OVLNewsSwitch.hpp"
#include "Client/Helper/OVLPromoWindowController.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace {

bool haveDisplay()
{
    // The static local runs this setup once per process: the first test that asks prepares the
    // display, GTK and the application, and later tests get the stored answer.
    static const bool ready = [] {
        // Their buttons change their faces under the pointer: no pointer of another test's.
        OrvelleTest::usePrivateXDisplay();
        // gtk_init_check returns false when no display opens, where gtk_init would end the whole
        // process; the tests can then skip.
        if (!gtk_init_check())
            return false;
        // Static, so the application outlives this lambda; NON_UNIQUE lets several test processes
        // run at once without one handing its activation to another.
        static auto app =
            Gtk::Application::create("net.orvelle.tests.helper", Gio::Application::Flags::NON_UNIQUE);
        return true;
    }();
    return ready;
}

void savePng(Gtk::Window &window, const std::string &name)
{
    const int width = window.get_width();
    const int height = window.get_height();
    // The node is a reference owned here and dropped after rendering. ASSERT_NE leaves just this
    // helper, so the calling test goes on with the failure recorded.
    GskRenderNode *node = OrvelleTest::drawnWidgetNode(GTK_WIDGET(window.gobj()));
    ASSERT_NE(node, nullptr);
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture *texture =
        gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window.gobj())), node, &viewport);
    gsk_render_node_unref(node);
    std::filesystem::create_directories(ORVELLE_TEST_OUTPUT);
    EXPECT_TRUE(
        gdk_texture_save_to_png(texture, (std::string(ORVELLE_TEST_OUTPUT) + "/" + name + ".png").c_str()));
    g_object_unref(texture);
}

// The colour is read as red, green, blue, alpha: 0x3d6b99ff is red 3d, green 6b, blue 99 and fully
// opaque.
Glib::RefPtr<Gdk::Texture> picture(int width, int height, guint32 rgba)
{
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, width, height);
    pixbuf->fill(rgba);
    return Gdk::Texture::create_for_pixbuf(pixbuf);
}

// The services point at switch_ and their callbacks capture this fixture, so a window built from
// them must not outlive it; the tests keep their windows as locals.
class NewsWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no display";
        // The store starts first because the site and the news addresses are both derived from its
        // base URL.
        ASSERT_TRUE(store_.start());
        site_ = OVLStoreSite::fromAddress(store_.baseURL());
        services_.newsSwitch = &switch_;
        services_.toggleNews = [this](bool off) { switch_.setOff(off); };
        services_.addresses = OVLNewsAddresses::forSite(*site_);
        services_.site = site_;
        // Starts the request and returns at once, so a test has to run the main loop before it can
        // count a report at the store.
        services_.sendReport = [this](const std::string &url) {
            http_.start(Platform::HttpRequest(Platform::HttpMethod::Get, url));
        };
        // Records the address and calls done before returning, so no main loop turn is needed
        // between the two loadContent calls of a test.
        services_.loadImage = [this](const std::string &url,
                                     std::function<void(Glib::RefPtr<Gdk::Texture>)> done) {
            requestedImages_.push_back(url);
            done(picture(320, 180, 0x3d6b99ff));
        };
        services_.openURL = [this](const std::string &url) { opened_.push_back(url); };
        // The pair holds the kind first and the entries second, the reverse of the parameters.
        services_.handOff = [this](const Platform::Dictionary &entries, const std::string &kind) {
            handOffs_.push_back({kind, entries});
        };
        services_.resourcesFolder =
            std::string(ORVELLE_BUILD_APP_DIR) + "/Contents/PlugIns/Orvelle Helper.app/Contents/Resources";
        for (const char *path : {"/helper/report/news-disabled", "/helper/report/news-closed",
                                 "/helper/report/promo-disabled", "/helper/report/promo-action"})
            store_.page(path, "");
    }

    std::size_t reportsTo(const char *path) { return store_.requestsTo(path).size(); }

    OrvelleStandin::StandinStore store_;
    std::optional<OVLStoreSite> site_;
    OVLNewsSwitch switch_;
    OVLWindowServices services_;
    Platform::HttpClient http_;
    std::vector<std::string> requestedImages_;
    std::vector<std::string> opened_;
    std::vector<std::pair<std::string, Platform::Dictionary>> handOffs_;
};

OVLNewsItem item(Platform::Dictionary values)
{
    return std::make_shared<Platform::Dictionary>(std::move(values));
}

} // namespace

// The work area starts at (100, 30) and measures 1000 by 700; the window is 300 by 100 and keeps
// 10 from the edges. Corner 0 gives x = 100 + 1000 - 300 - 10 = 790 and y = 30 + 10 = 40; corner 1
// gives y = 30 + 700 - 100 - 10 = 620. The values 7 and -1 must fall back to corner 0.
TEST(NewsPlacement, CornersOfTheWorkArea)
{
    const Platform::ScreenRect area{100, 30, 1000, 700};
    struct Case {
        std::int64_t corner;
        int x;
        int y;
    };
    const Case cases[] = {{0, 790, 40},  {7, 790, 40},  {-1, 790, 40},
                          {1, 790, 620}, {2, 110, 620}, {3, 110, 40}};
    for (const Case &c : cases)
        EXPECT_EQ(OVLNewsWindowOrigin(c.corner, area, 300, 100), std::make_pair(c.x, c.y)) << c.corner;
}

TEST_F(NewsWindowsTest, NewsWindowDefaultsReportsAndLink)
{
    OVLHelperWindowController window(services_);
    auto first = item({{"NewsID", 5}, {"Image", "https://images.example/a.png"}});
    // The picture arrives asynchronously the first time, then the item is ready.
    window.loadContent(first, false);
    ASSERT_TRUE(window.loadContent(first, false));
    EXPECT_EQ(window.titleText(), "Orvelle");
    EXPECT_EQ(window.bodyText(), "Info Missing");
    window.showNewsItem();
    EXPECT_TRUE(window.isVisible());
    // The opacity has to reach 1 before the picture is saved, or it would show a half-faded
    // window.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return window.window().get_opacity() >= 1.0; }));
    savePng(window.window(), "helper-news-window");

    // No link: the action only closes.
    window.clickOK();
    EXPECT_TRUE(opened_.empty());
    EXPECT_FALSE(window.isVisible());
    // Closing writes this key into the item's own dictionary, which the test sees because it
    // shares the pointer.
    EXPECT_TRUE(first->count("News Item Display End"));

    auto second = item({{"NewsID", 6},
                        {"Title", "Spring sale"},
                        {"Body", "Everything is half price."},
                        {"Image", "https://images.example/b.png"},
                        {"LaunchURL", "javascript:alert(1)"}});
    window.loadContent(second, false);
    ASSERT_TRUE(window.loadContent(second, false));
    EXPECT_EQ(window.titleText(), "Spring sale");
    window.clickOK();
    EXPECT_TRUE(opened_.empty()); // never anything but a web address

    // Closing sends one report, two with news switched off.
    switch_.setOff(true);
    // From here on the two clicks on Cancel account for both news-closed reports, and the one made
    // with news off for the single news-disabled report; the clicks on OK above must add none.
    window.loadContent(second, false);
    window.clickCancel();
    switch_.setOff(false);
    window.clickCancel();
    // The reports travel side by side: either may come first.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] {
        return reportsTo("/helper/report/news-closed") == 2 && reportsTo("/helper/report/news-disabled") == 1;
    }));
}

TEST_F(NewsWindowsTest, PromotionWindowHandsOffAndShowsTheBreakingLabel)
{
    OVLPromoWindowController window(services_);
    auto promo = item({{"FeedID", 9},
                       {"Image", "/promo/banner.png"},
                       {"Destination", "ovlapp"},
                       {"LocationURL", "/game/42"},
                       {"ProductID", "42"}});
    // The second argument is true for a breaking promotion; the label appears further down, once
    // news is also switched off.
    window.loadContent(promo, true);
    ASSERT_TRUE(window.loadContent(promo, true));
    // The item gives just a path, which must be resolved against the store's address. back() is
    // enough, as earlier requests do not matter here.
    EXPECT_EQ(requestedImages_.back(), store_.url("/promo/banner.png"));
    EXPECT_TRUE(window.checkBoxShown()); // news on: the check box

    switch_.setOff(true);
    // The content is loaded again after the switch changed, because the check box and the label
    // are expected to follow the switch's state at loading.
    window.loadContent(promo, true);
    EXPECT_TRUE(window.breakingLabelShown());
    EXPECT_FALSE(window.checkBoxShown());
    window.showNewsItem();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return window.window().get_opacity() >= 1.0; }));
    savePng(window.window(), "helper-promotion-window");

    window.clickOK();
    ASSERT_EQ(handOffs_.size(), 1u);
    EXPECT_EQ(handOffs_[0].first, "locationurl");
    // The product number becomes the key and the location its value, so 42 maps to "/game/42".
    EXPECT_EQ(handOffs_[0].second, (Platform::Dictionary{{"42", Platform::Value("/game/42")}}));
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] {
        return reportsTo("/helper/report/promo-action") == 1 && reportsTo("/helper/report/promo-disabled") == 1;
    }));

    // Without a product "-1"; a location off the site is not handed over, but the
    // application is still asked for.
    auto other =
        item({{"FeedID", 10}, {"Image", "/p.png"}, {"Destination", "ovlapp"}, {"LocationURL", "/x"}});
    window.loadContent(other, false);
    window.clickOK();
    EXPECT_EQ(handOffs_.back().second, (Platform::Dictionary{{"-1", Platform::Value("/x")}}));
    auto offSite = item({{"FeedID", 11},
                         {"Image", "/p.png"},
                         {"Destination", "ovlapp"},
                         {"LocationURL", "//evil.example/x"}});
    window.loadContent(offSite, false);
    window.clickOK();
    // The empty dictionary shows that the hand-off took place without the refused location; the
    // entry before it held "-1".
    EXPECT_TRUE(handOffs_.back().second.empty());

    // A picture that is not a path of the store's site is never fetched.
    const std::size_t fetched = requestedImages_.size();
    // Another host, an address that takes over the page's scheme, and a path without a leading
    // slash: each must make loadContent answer false without a request being recorded.
    for (const char *image : {"https://evil.example/p.png", "//evil.example/p.png", "p.png"})
        EXPECT_FALSE(window.loadContent(item({{"FeedID", 12}, {"Image", image}}), false)) << image;
    EXPECT_EQ(requestedImages_.size(), fetched);
}

TEST_F(NewsWindowsTest, PromotionPicturesOfARemoteSiteComeOverHttps)
{
    // The site is replaced before the window is built from the services. The expected address has
    // https in place of http and keeps port 8080 and the path.
    services_.site = OVLStoreSite::fromAddress("http://store.example:8080/");
    OVLPromoWindowController window(services_);
    window.loadContent(item({{"FeedID", 9}, {"Image", "/promo/banner.png"}}), false);
    ASSERT_EQ(requestedImages_.size(), 1u);
    EXPECT_EQ(requestedImages_.back(), "https://store.example:8080/promo/banner.png");
}

TEST_F(NewsWindowsTest, HoverButtonFaces)
{
    OVLPromoWindowController window(services_);
    OVLHoverButton &button = window.promoButton();
    // Entering with true shows the pressed face. A release while the pointer is inside falls back
    // to Hover, but after pointerLeft the same press and release must end in Idle, so the button
    // has to remember where the pointer is.
    button.pointerEntered(true);
    EXPECT_EQ(button.face(), OVLHoverButton::Face::Down);
    button.released();
    EXPECT_EQ(button.face(), OVLHoverButton::Face::Hover);
    button.pointerLeft();
    EXPECT_EQ(button.face(), OVLHoverButton::Face::Idle);
    button.pressed();
    button.released();
    EXPECT_EQ(button.face(), OVLHoverButton::Face::Idle);
}
