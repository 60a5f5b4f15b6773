// Box-shot and badge pictures: the picture and overlay chosen by state, composition, image
// addresses, and fetching from the stand-in store through the shared downloader.

#include "Client/Games/VDGameArt.hpp"
#include "Client/Games/VDKeptGamePictures.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/Core/UserMotion.hpp"
#include "Platform/UI/ImageDownloader.hpp"
#include "Platform/UI/PictureDecoder.hpp"
#include "tests/Games/GameListSupport.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/support/HeapPeak.hpp"
#include "tests/support/HostilePictures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tools/standin-store/StandinImages.hpp"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <thread>

using namespace OrvelleTest;
using Platform::Value;

namespace {

constexpr std::uint32_t red = 0xFFFF0000;
constexpr std::uint32_t blue = 0xFF0000FF;   // cloud overlay corner
constexpr std::uint32_t green = 0xFF00FF00;  // hidden overlay corner
constexpr std::uint32_t yellow = 0xFFFFFF00; // disabled overlay corner

void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Overlays are transparent but for a 10-point corner square of their own colour.
struct ArtFixture : ::testing::Test {
    GameEnvironment env;
    OrvelleStandin::StandinStore store;
    OrvelleStandin::StandinImages images{store};
    Platform::ImageDownloader downloader;
    int scale = 1;

    void SetUp() override
    {
        const auto resources = makeTemporaryFolder("resources");
        writeFile(resources / "mg_boxshot_s_missing.png", solidPNG(50, 50, 0xFF808080));
        writeFile(resources / "mg_cloud.png", solidPNG(100, 100, 0, 10, blue));
        writeFile(resources / "mg_hidden.png", solidPNG(100, 100, 0, 10, green));
        writeFile(resources / "mg_disabled.png", solidPNG(100, 100, 0, 10, yellow));
        Platform::ResourceFolder::setPath(resources);
        VDGameArt::reloadResources();

        // More than the client's transfers at most (twice its bound): a held answer takes a worker.
        store.setWorkers(32);
        ASSERT_TRUE(store.start());
        Platform::UserDefaults::standardUserDefaults().setObject(Value(store.baseURL()), VDEndpoints::StoreBaseURLKey);
        VDEndpoints::build();
        auto services = *VDGameServices::current();
        services.imageDownloader = &downloader;
        services.screenScale = [this] { return scale; };
        VDGameServices::install(services);
    }
    void TearDown() override
    {
        Platform::ResourceFolder::setPath({});
        images.releaseAnswers(); // a test that failed while holding them
        store.stop();
    }

    std::shared_ptr<VDGame> storeGame(const std::string &boxshot, std::initializer_list<const char *> tags,
                                      const std::string &status = {}, const std::string &appType = {})
    {
        auto game = makeGame("G", tags, status, appType);
        game->setBoxshot(Value(boxshot));
        return game;
    }
};

} // namespace

TEST_F(ArtFixture, OverlayByState)
{
    using O = VDGameArt::Overlay;
    struct Case {
        const char *name;
        std::initializer_list<const char *> tags;
        const char *status;
        const char *appType;
        O overlay;
    } cases[] = {
        {"plain ready game", {"all"}, "VDStatusGameReady", "", O::None},
        {"cloud game not downloaded", {"all", "cloud"}, "", "", O::NotDownloaded},
        {"cloud game once ready", {"all", "cloud"}, "VDStatusGameReady", "", O::None},
        {"Steam key in the cloud", {"all", "cloud"}, "", "S", O::None},
        {"hidden and disabled", {"all", "hidden", "cpudisabled", "cloud"}, "", "", O::Hidden},
        {"disabled", {"all", "cpudisabled"}, "VDStatusGameReady", "", O::Disabled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto game = makeGame("G", c.tags, c.status, c.appType);
        // The tag is derived: only an incompatible game keeps it.
        if (std::any_of(c.tags.begin(), c.tags.end(), [](const char *t) { return std::string(t) == "cpudisabled"; }))
            game->setCpuReq(Value("ppc"));
        const auto choice = VDGameArt::overlayForGame(*game);
        EXPECT_EQ(choice.overlay, c.overlay);
        EXPECT_EQ(choice.opacity, c.overlay == O::None ? 1.0 : 0.5);
    }
}

TEST_F(ArtFixture, PlainPictureByState)
{
    const auto colour = Platform::Image::decode(solidPNG(20, 20, red));
    struct Case {
        const char *name;
        const char *status;
        bool hasColour;
        enum { Colour, Grey, Nothing } answer;
        bool startsDownload;
    } cases[] = {
        {"ready with colour", "VDStatusGameReady", true, Case::Colour, false},
        {"ready without colour", "VDStatusGameReady", false, Case::Nothing, true},
        {"not ready with colour", "", true, Case::Grey, false},
        {"not ready without colour", "", false, Case::Nothing, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto game = storeGame("a.png", {"all", "cloud"}, c.status);
        if (c.hasColour)
            game->setBoxshotColorAndTriggerKVO(colour);
        const auto image = game->boxshotImage();
        switch (c.answer) {
        case Case::Colour: EXPECT_EQ(image, colour); break;
        case Case::Grey:
            ASSERT_TRUE(image);
            EXPECT_EQ(image, game->boxshotMonochrome());
            EXPECT_EQ(pixelAt(image->surface(), 5, 5), 0xFF4C4C4Cu); // luma of pure red
            break;
        case Case::Nothing: EXPECT_FALSE(image); break;
        }
        EXPECT_EQ(bool(game->activeImageDownloadReceipt()), c.startsDownload);
        game->cancelImageDownloadTask();
    }

    // A local game without an application has no picture and composes the placeholder.
    auto local = makeGame("Local", {"all", "local"});
    EXPECT_FALSE(local->boxshotImage());
    const auto composed = local->boxshotImageWithBadge()->surface();
    EXPECT_EQ(composed->get_width(), 100);
    EXPECT_EQ(pixelAt(composed, 50, 50), 0xFF808080u);
}

TEST_F(ArtFixture, ComposedPicturesDrawStateOverlays)
{
    auto game = storeGame("a.png", {"all", "cloud"});
    game->setBoxshotColorAndTriggerKVO(Platform::Image::decode(solidPNG(20, 20, red)));
    game->setBadgeColorAndTriggerKVO(Platform::Image::decode(solidPNG(256, 144, red)));
    game->setBadge(Value("b.png"));

    const auto boxshot = game->boxshotImageWithBadge()->surface();
    EXPECT_EQ(pixelAt(boxshot, 2, 2), blue);                        // overlay over the corner
    EXPECT_EQ(pixelAt(boxshot, 50, 50) >> 24, 0x80u);               // grey picture at half opacity
    const auto badge = game->badgeImageWithBadge()->surface();
    ASSERT_EQ(badge->get_width(), 256);
    EXPECT_EQ(pixelAt(badge, 80, 24), blue);                        // overlay placed at 78, 22
    EXPECT_NE(pixelAt(badge, 2, 2), blue);

    // The overlay is chosen when drawn: once ready, colour and no overlay.
    game->setStatus(Value("VDStatusGameReady"));
    const auto ready = game->boxshotImageWithBadge()->surface();
    EXPECT_EQ(pixelAt(ready, 2, 2), red);
}

// Views keep what they made of a composed picture: asked again, the record answers the same
// one until its picture or its overlay changes, and a kept picture does not keep its record.
TEST_F(ArtFixture, ComposedPictureStaysTheSameUntilPictureOrOverlayChanges)
{
    auto game = storeGame("a.png", {"all"}, "VDStatusGameReady");
    game->setBoxshotColorAndTriggerKVO(Platform::Image::decode(solidPNG(20, 20, red)));
    const auto first = game->boxshotImageWithBadge();
    EXPECT_EQ(game->boxshotImageWithBadge(), first);
    EXPECT_NE(game->badgeImageWithBadge(), first);

    game->addTag("hidden"); // another overlay
    const auto hidden = game->boxshotImageWithBadge();
    EXPECT_NE(hidden, first);
    EXPECT_EQ(pixelAt(hidden->surface(), 2, 2), green);
    game->setBoxshotColorAndTriggerKVO(Platform::Image::decode(solidPNG(20, 20, blue))); // another picture
    EXPECT_NE(game->boxshotImageWithBadge(), hidden);

    const std::weak_ptr<VDGame> released = game;
    const auto kept = game->boxshotImageWithBadge();
    game.reset();
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(kept->surface()->get_width(), 100); // drawn without its record: no overlay
}

TEST_F(ArtFixture, ImageAddresses)
{
    const std::string base = store.baseURL().substr(0, store.baseURL().size() - 1);
    EXPECT_EQ(VDGameArt::imageURLForName("a.png"), base + "/images_boxshots/a.png");
    EXPECT_EQ(VDGameArt::imageURLForName("https://cdn.example/x.png"), "https://cdn.example/x.png");
    EXPECT_EQ(VDGameArt::imageURLForName("bad name.png"), std::nullopt);

    // A name without a valid address clears the colour picture.
    auto game = storeGame("a.png", {"all"}, "VDStatusGameReady");
    game->setBoxshotColorAndTriggerKVO(Platform::Image::decode(solidPNG(4, 4, red)));
    game->setBoxshot(Value("bad name.png"));
    game->downloadBoxshotColor();
    EXPECT_FALSE(game->boxshotColor());

    // Double resolution takes boxshot2x; the badge has no second name.
    images.put("a@2x.png", solidPNG(8, 8, red));
    scale = 2;
    game->setBoxshot(Value("a.png"));
    game->setBoxshot2x(Value("a@2x.png"));
    game->downloadBoxshotColor();
    ASSERT_TRUE(game->activeImageDownloadReceipt());
    EXPECT_EQ(game->activeImageDownloadReceipt()->request.url, images.url("a@2x.png"));
    ASSERT_TRUE(runMainLoopUntil([&] { return bool(game->boxshotColor()); }));
    EXPECT_EQ(game->boxshotColor()->width(), 8);
}

TEST_F(ArtFixture, ReadersOfOneImageShareOneFetch)
{
    images.put("shared.png", solidPNG(10, 10, red));
    images.setDelay(0.3);
    auto first = storeGame("shared.png", {"all"}, "VDStatusGameReady");
    auto second = storeGame("shared.png", {"all"}, "VDStatusGameReady");
    ChangeRecorder changes(*first);
    EXPECT_FALSE(first->boxshotImage());
    EXPECT_FALSE(first->boxshotImage()); // a second read starts nothing new
    EXPECT_FALSE(second->boxshotImage());
    ASSERT_TRUE(runMainLoopUntil([&] { return first->boxshotColor() && second->boxshotColor(); }));
    EXPECT_EQ(images.requestCount("shared.png"), 1u);
    EXPECT_EQ(first->boxshotImage(), second->boxshotImage());
    EXPECT_FALSE(first->activeImageDownloadReceipt());
    ASSERT_TRUE(runMainLoopUntil([&] {
        std::lock_guard lock(changes.mutex);
        return std::count(changes.invalidated.begin(), changes.invalidated.end(), "boxshotImage") > 0;
    }));

    // Every caller of the class operation gets its own answer, still from one fetch.
    images.put("other.png", solidPNG(6, 6, red));
    std::vector<std::string> answered;
    for (const char *name : {"other.png", "other.png", "shared.png"})
        VDGame::downloadBoxshotImageForName(name, [&, name](auto *, auto *, const Platform::ImageRef &image) {
            if (image)
                answered.emplace_back(name);
        });
    ASSERT_TRUE(runMainLoopUntil([&] { return answered.size() == 3; }));
    EXPECT_EQ(images.requestCount("other.png"), 1u);
    EXPECT_EQ(images.requestCount("shared.png"), 1u); // from the cache

    bool placeholder = false;
    VDGame::downloadBoxshotImageForName("", [&](const Platform::HttpRequest *request, auto *,
                                                const Platform::ImageRef &image) {
        placeholder = !request && image && image->width() == 50;
    });
    EXPECT_TRUE(placeholder);
}

TEST_F(ArtFixture, FamiliesFetchIndependentlyAndFailuresKeepPictures)
{
    images.put("box.png", solidPNG(10, 10, red));
    images.put("badge.png", solidPNG(256, 144, red));
    images.setDelay(0.2);
    auto game = storeGame("box.png", {"all"}, "VDStatusGameReady");
    game->setBadge(Value("badge.png"));
    game->boxshotImage();
    game->badgeImage();
    ASSERT_TRUE(runMainLoopUntil([&] { return game->boxshotColor() && game->badgeColor(); }));

    // A missing image fails: the failure block runs and the old picture stays.
    const auto before = game->badgeColor();
    bool failed = false;
    game->setBadge(Value("gone.png"));
    game->downloadBadgeColor({}, [&](auto *, auto *, const Platform::Error &error) {
        failed = error.code == Platform::ImageDownloaderError::BadStatus;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return failed; }));
    EXPECT_EQ(game->badgeColor(), before);
    game->clearBadgeImages();
    EXPECT_FALSE(game->badgeColor());
}

// Box shots from a hostile store: none ends the process; each refused one leaves the record
// without a picture, composes the placeholder, is logged once and is not fetched again.
TEST_F(ArtFixture, HostilePicturesComposeThePlaceholderAndAreNotFetchedAgain)
{
    std::mutex logMutex;
    std::map<std::string, int> logged;
    Platform::setPictureRefusalLog([&](std::string_view source, std::string_view) {
        std::lock_guard lock(logMutex);
        ++logged[std::string(source)];
    });
    const struct {
        const char *name;
        std::string bytes;
        bool refusedWhenDrawn; // its header is sound: it arrives, and fails once drawn
    } cases[] = {
        {"wide.png", OrvelleTest::savedPicture("png", 32768, 1), false},
        {"wide.jpg", OrvelleTest::savedPicture("jpeg", 40000, 8, 0xffffffff, false), false},
        {"bomb.gif", OrvelleTest::gifPicture(16384, 16384, {1}), false},
        {"bomb.png", OrvelleTest::pngClaiming(16384, 16384), false},
        {"picture.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9000\" height=\"9000\"/>", false},
        {"endless.png", std::string(Platform::PictureLimits{}.maximumBytes + 1, 'x'), false},
        {"damaged.png", OrvelleTest::damagedPng(solidPNG(64, 64, red)), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        images.put(c.name, c.bytes);
        auto game = storeGame(c.name, {"all"}, "VDStatusGameReady");
        std::optional<std::int64_t> failure;
        bool arrived = false;
        game->downloadBoxshotColor([&](auto *, auto *, const Platform::ImageRef &image) {
            arrived = true;
            game->setBoxshotColorAndTriggerKVO(image);
        }, [&](auto *, auto *, const Platform::Error &error) { failure = error.code; });
        ASSERT_TRUE(runMainLoopUntil([&] { return arrived || failure; }));
        EXPECT_EQ(arrived, c.refusedWhenDrawn);
        if (!c.refusedWhenDrawn) {
            EXPECT_EQ(failure, Platform::ImageDownloaderError::Undecodable);
        }
        // The placeholder's grey where the picture would be.
        const auto composed = game->boxshotImageWithBadge()->surface();
        ASSERT_TRUE(composed);
        EXPECT_EQ(pixelAt(composed, 50, 50), 0xFF808080u);

        // Asked again (a record without its picture asks whenever it is shown), the address
        // answers at once, with no second transfer nor log line.
        ASSERT_TRUE(runMainLoopUntil([&] { return !game->activeImageDownloadReceipt(); }));
        EXPECT_EQ(images.requestCount(c.name), 1u);
        std::lock_guard lock(logMutex);
        EXPECT_EQ(logged[images.url(c.name)], 1);
    }
    Platform::setPictureRefusalLog({});
}

// A picture of one pixel that carries a hundred compressed text chunks of 7.8 MB each (760 KB in
// all) is decoded within the memory of its pixels, whatever else the file holds.
TEST_F(ArtFixture, ChunksBesideThePixelsCostNoMemoryWhenAPictureArrives)
{
    const std::string deflated = OrvelleTest::deflatedText(7800000);
    const std::string onePixel = solidPNG(1, 1, red);
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"text.png",
         OrvelleTest::pngWithChunks(onePixel, "zTXt", std::string("Comment\0\0", 9) + deflated, 100)},
        {"international.png",
         OrvelleTest::pngWithChunks(onePixel, "iTXt", std::string("Comment\0\1\0\0\0", 12) + deflated, 100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        images.put(c.name, c.bytes);
        auto game = storeGame(c.name, {"all"}, "VDStatusGameReady");
        Platform::ImageRef arrived;
        bool failed = false;
        OrvelleTest::HeapPeak heap;
        game->downloadBoxshotColor([&](auto *, auto *, const Platform::ImageRef &image) { arrived = image; },
                                   [&](auto *, auto *, const Platform::Error &) { failed = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return arrived || failed; }));
        ASSERT_TRUE(arrived) << "the pixels are sound";
        const auto pixels = arrived->surface();
        EXPECT_LE(heap.growth(), 64u << 20);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixelAt(pixels, 0, 0), red);
    }
}

// The pictures a hostile store may send, at the sizes the bounds admit, arrive decoded to their
// own pixels or are refused at once: a JPEG followed by fill to the byte limit, a PNG of one
// pixel with 8 MB of transparency, a GIF of the largest size and 15.5 MiB of codes, one of a
// pixel and 15 MiB of codes, progressive JPEGs of the largest size in 13 scans (grey; CMYK,
// whose coefficients would take twice the memory of its pixels), and a JPEG announcing a colour
// profile in 255 chunks.
TEST_F(ArtFixture, PicturesAsLargeAsTheBoundsAdmitArriveDecodedOrAreRefusedAtOnce)
{
    const std::string white = OrvelleTest::savedPicture("jpeg", 64, 64, 0xffffffff, false);
    std::vector<std::uint8_t> noise = OrvelleTest::noiseIndexes(3793u * 4096u, 6);
    noise.resize(4096u * 4096u, 0);
    const struct {
        const char *name;
        std::string bytes;
        std::optional<std::uint32_t> colour; // at the last pixel of the first row; none: refused
    } cases[] = {
        {"fill.jpg", white + std::string(Platform::PictureLimits{}.maximumBytes - white.size(), '\xFF'), 0xFFFFFFFF},
        {"transparency.png",
         OrvelleTest::pngWithChunks(solidPNG(1, 1, red), "tRNS", std::string(7999000, '\x80'), 1), red},
        {"noise.gif", OrvelleTest::gifOfIndexes(4096, 4096, noise, 8), 0xFF000000 | noise[4095] * 0x010101u},
        {"codes.gif", OrvelleTest::gifOfIndexes(1, 1, {200}, 8, 15u << 20), 0xFFC8C8C8},
        {"grey.jpg", OrvelleTest::jpegOfSquares(4096, 4096, 13), 0xFF404040},
        {"cmyk.jpg", OrvelleTest::jpegOfSquares(4096, 4096, 13, 4), std::nullopt},
        {"profile.jpg",
         OrvelleTest::jpegWithMarker(white, 0xE2, std::string("ICC_PROFILE\0\x01\xFF", 14) + std::string(32, '\0')),
         0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.bytes.size(), Platform::PictureLimits{}.maximumBytes);
        images.put(c.name, c.bytes);
        Platform::HttpRequest request;
        request.url = images.url(c.name);
        Platform::ImageRef arrived;
        std::optional<std::int64_t> failure;
        downloader.downloadImage(
            request, c.name, [&](auto &, auto *, const Platform::ImageRef &image) { arrived = image; },
            [&](auto &, auto *, const Platform::Error &error) { failure = error.code; });
        ASSERT_TRUE(runMainLoopUntil([&] { return arrived || failure; }));
        if (!c.colour) {
            EXPECT_EQ(failure, Platform::ImageDownloaderError::Undecodable);
            continue;
        }
        ASSERT_TRUE(arrived);
        const auto pixels = arrived->surface();
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixelAt(pixels, pixels->get_width() - 1, 0), *c.colour);
    }
}

// A picture that takes long to check or decode holds no other picture's fetch: the first one's
// refusal, told on the thread that checks it, is held there until a second picture, asked for
// meanwhile, has arrived.
TEST_F(ArtFixture, APictureStillBeingCheckedHoldsNoOtherPicturesFetch)
{
    images.put("first.png", "<html><body>Not found</body></html>");
    images.put("second.png", solidPNG(4, 4, red));
    const std::string first = images.url("first.png");
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool held = false;
    bool released = false;
    Platform::setPictureRefusalLog([&](std::string_view source, std::string_view) {
        if (source != first)
            return;
        std::unique_lock lock(mutex);
        held = true;
        releasedChanged.wait(lock, [&] { return released; });
    });
    Platform::HttpRequest request;
    request.url = first;
    std::optional<std::int64_t> firstFailure;
    downloader.downloadImage(request, "first", {},
                             [&](auto &, auto *, const Platform::Error &error) { firstFailure = error.code; });
    ASSERT_TRUE(runMainLoopUntil([&] {
        std::lock_guard lock(mutex);
        return held;
    }));

    request.url = images.url("second.png");
    Platform::ImageRef second;
    downloader.downloadImage(request, "second", [&](auto &, auto *, const Platform::ImageRef &image) { second = image; },
                             {});
    const bool arrived = runMainLoopUntil([&] { return bool(second); });
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    releasedChanged.notify_all();
    EXPECT_TRUE(arrived) << "the second picture waited for the first one's check";
    ASSERT_TRUE(runMainLoopUntil([&] { return firstFailure.has_value(); }));
    EXPECT_EQ(firstFailure, Platform::ImageDownloaderError::Undecodable);
    Platform::setPictureRefusalLog({});
}

TEST_F(ArtFixture, CancelledReaderIsNotCalledAndOthersAre)
{
    images.put("c.png", solidPNG(4, 4, red));
    images.setDelay(0.2);
    Platform::HttpRequest request;
    request.url = images.url("c.png");
    int calls = 0;
    auto cancelled = downloader.downloadImage(request, "one", [&](auto &, auto *, auto &) { calls += 100; }, {});
    downloader.downloadImage(request, "two", [&](auto &, auto *, auto &) { calls += 1; }, {});
    downloader.cancelTask(*cancelled);
    ASSERT_TRUE(runMainLoopUntil([&] { return calls > 0; }));
    runMainLoopFor(0.1);
    EXPECT_EQ(calls, 1);

    bool refused = false;
    request.url = "file:///etc/passwd";
    downloader.downloadImage(request, "three", {}, [&](auto &, auto *, const Platform::Error &error) {
        refused = error.code == Platform::ImageDownloaderError::UnsupportedURL;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return refused; }));
}

TEST_F(ArtFixture, FetchGivenUpBeforeTheMainLoopTurnsNeverReachesTheStore)
{
    images.put("dropped.png", solidPNG(4, 4, red));
    images.put("kept.png", solidPNG(4, 4, red));
    Platform::HttpRequest dropped, kept;
    dropped.url = images.url("dropped.png");
    kept.url = images.url("kept.png");
    int calls = 0;
    auto receipt = downloader.downloadImage(dropped, "gone", [&](auto &, auto *, auto &) { calls += 100; }, {});
    downloader.downloadImage(kept, "stays", [&](auto &, auto *, auto &) { calls += 1; }, {});
    EXPECT_EQ(downloader.activeTransferCount(), 2u);
    downloader.cancelTask(*receipt);
    ASSERT_TRUE(runMainLoopUntil([&] { return calls > 0; }));
    runMainLoopFor(0.1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(store.requestsTo(std::string(OrvelleStandin::StandinImages::prefix) + "dropped.png").empty());
    EXPECT_EQ(store.requestsTo(std::string(OrvelleStandin::StandinImages::prefix) + "kept.png").size(), 1u);
}

// A library holds pictures of tens of thousands of records and shows a few at once: past the
// bound in bytes, the records shown least lately let go of theirs and of their grey versions,
// never one a view shows now, and a record read again fetches its picture again.
TEST_F(ArtFixture, FetchedPicturesAreKeptWithinABoundInBytesTheLeastLatelyShownLetGoFirst)
{
    const std::string png = solidPNG(64, 64, red);
    const std::size_t each = Platform::Image::decode(png)->heldBytes();
    ASSERT_GT(each, 0u);
    VDKeptGamePictures kept(3 * each + each / 2); // room for three
    auto services = *VDGameServices::current();
    services.keptPictures = &kept;
    VDGameServices::install(services);

    std::vector<std::shared_ptr<VDGame>> games;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "kept" + std::to_string(i) + ".png";
        images.put(name, png);
        // The third is not installed: it shows the grey version.
        games.push_back(storeGame(name, {"all"}, i == 2 ? "" : "VDStatusGameReady"));
    }
    const auto show = [&](int i) {
        games[i]->boxshotImage();
        return runMainLoopUntil([&] { return games[i]->boxshotImage() != nullptr; });
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(show(i));
    ASSERT_TRUE(games[2]->boxshotMonochrome());
    ASSERT_TRUE(runMainLoopUntil([&] { return !games[0]->boxshotColor(); })) << "four pictures were kept";
    // A view shows the second: kept, though shown least lately of the three.
    games[1]->setPictureShown(VDArtFamily::Boxshot, true);
    ASSERT_TRUE(show(4));
    ASSERT_TRUE(runMainLoopUntil([&] { return !games[2]->boxshotColor(); }));
    EXPECT_FALSE(games[2]->boxshotMonochrome()) << "the grey version outlived its picture";
    for (int i : {1, 3, 4})
        EXPECT_TRUE(games[i]->boxshotColor()) << "record " << i;
    EXPECT_EQ(kept.count(), 3u);
    EXPECT_LE(kept.bytes(), 3 * each + each / 2);
    games[1]->setPictureShown(VDArtFamily::Boxshot, false);

    // Read again once the downloader's cache has let it go too: fetched from the store again,
    // and the second, no longer shown, gives way.
    downloader.imageCache().removeAllImages();
    EXPECT_FALSE(games[0]->boxshotImage());
    ASSERT_TRUE(runMainLoopUntil([&] { return games[0]->boxshotColor() != nullptr; }));
    EXPECT_EQ(images.requestCount("kept0.png"), 2u);
    ASSERT_TRUE(runMainLoopUntil([&] { return !games[1]->boxshotColor(); }));
    EXPECT_TRUE(games[3]->boxshotColor());
    services.keptPictures = nullptr;
    VDGameServices::install(services);
}

// A fetch goes on while any view still shows its picture; the last to stop gives it up.
TEST_F(ArtFixture, AFetchGoesOnWhileAnyViewStillShowsItsPicture)
{
    images.put("two-views.png", solidPNG(4, 4, red));
    auto game = storeGame("two-views.png", {"all"}, "VDStatusGameReady");
    game->setPictureShown(VDArtFamily::Boxshot, true);
    game->setPictureShown(VDArtFamily::Boxshot, true);
    EXPECT_FALSE(game->boxshotImage()); // the fetch starts
    game->setPictureShown(VDArtFamily::Boxshot, false);
    EXPECT_TRUE(runMainLoopUntil([&] { return game->boxshotColor() != nullptr; })) << "given up with a view left";
    game->setPictureShown(VDArtFamily::Boxshot, false);
}

// A picture read from a local game's own icon goes like a fetched one once past the bound,
// and is read again when a view next shows it.
TEST_F(ArtFixture, ALocalGamesIconLetGoIsReadAgainWhenNextShown)
{
    const auto folder = OrvelleTest::makeTemporaryFolder("local-icon");
    const auto icon = folder / "icon.png";
    std::ofstream(icon, std::ios::binary) << solidPNG(64, 64, red);
    const auto entry = folder / "local.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Local\nExec=/bin/true\nIcon=" << icon.string()
                         << "\n";
    VDKeptGamePictures kept(1); // nothing fits: what no view shows goes
    auto services = *VDGameServices::current();
    services.keptPictures = &kept;
    VDGameServices::install(services);

    auto game = makeGame("Local", {"all"}, "VDStatusGameReady");
    game->setAppURL(entry.string());
    game->setPictureShown(VDArtFamily::Boxshot, true);
    EXPECT_TRUE(runMainLoopUntil([&] { return game->boxshotImage() != nullptr; }));
    game->setPictureShown(VDArtFamily::Boxshot, false);
    EXPECT_TRUE(runMainLoopUntil([&] { return !game->boxshotColor(); })) << "kept past the bound";
    game->setPictureShown(VDArtFamily::Boxshot, true);
    EXPECT_TRUE(runMainLoopUntil([&] { return game->boxshotImage() != nullptr; })) << "never read again";
    game->setPictureShown(VDArtFamily::Boxshot, false);
    services.keptPictures = nullptr;
    VDGameServices::install(services);
}

// What a paintable draws at its own size: the colour of its middle, 0 for nothing.
std::uint32_t middleOf(const Glib::RefPtr<Gdk::Paintable> &paintable)
{
    const int width = paintable->get_intrinsic_width(), height = paintable->get_intrinsic_height();
    GtkSnapshot *snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable->gobj(), GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, width, height);
    if (node) {
        auto context = Cairo::Context::create(surface);
        gsk_render_node_draw(node, context->cobj());
        gsk_render_node_unref(node);
    }
    surface->flush();
    return pixelAt(surface, width / 2, height / 2);
}

// An alert's or a sheet's icon about a record shows its box shot: at once when the record
// holds it, otherwise drawn once fetched; only the rows near a view hold theirs.
TEST_F(ArtFixture, AnIconOfARecordShowsItsBoxShotOnceFetched)
{
    if (!gtk_init_check()) // the renderer's types
        GTEST_SKIP() << "no display";
    images.put("icon.png", solidPNG(20, 20, red));
    auto game = storeGame("icon.png", {"all"}, "VDStatusGameReady");
    const auto icon = VDGameArt::boxshotIcon(game);
    ASSERT_TRUE(icon);
    EXPECT_EQ(middleOf(icon), 0u) << "drawn before its picture came";
    ASSERT_TRUE(runMainLoopUntil([&] { return middleOf(icon) == red; }));
    EXPECT_TRUE(game->boxshotColor());
    // Held now: a picture at once.
    const auto again = VDGameArt::boxshotIcon(game);
    ASSERT_TRUE(again);
    EXPECT_EQ(middleOf(again), red);
    EXPECT_EQ(images.requestCount("icon.png"), 1u);
    // No picture to fetch: none.
    EXPECT_FALSE(VDGameArt::boxshotIcon(makeGame("Nameless", {"all"}, "VDStatusGameReady")));
}

TEST_F(ArtFixture, ABurstOfFetchesRunsAFewAtATimeAndEveryOneArrives)
{
    // A library load asks for thousands of pictures at once; a few transfers run, each end
    // (also of a given-up one) starts the next.
    const int count = 24;
    images.setDelay(0.1);
    std::vector<std::shared_ptr<Platform::ImageDownloadReceipt>> receipts;
    int arrived = 0;
    std::size_t seenAtFirstArrival = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = "burst" + std::to_string(i) + ".png";
        images.put(name, solidPNG(4, 4, red));
        Platform::HttpRequest request;
        request.url = images.url(name);
        receipts.push_back(downloader.downloadImage(request, "burst" + std::to_string(i),
                                                    [&](auto &, auto *, auto &) {
                                                        if (arrived++ > 0)
                                                            return;
                                                        seenAtFirstArrival = store.requestLog().size();
                                                        // One running, two waiting: given up.
                                                        for (int given : {8, 20, 21})
                                                            downloader.cancelTask(*receipts[std::size_t(given)]);
                                                    },
                                                    {}));
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return arrived == count - 3; }));
    // At most eight ran before the first ended, and the ninth started as it ended.
    EXPECT_GE(seenAtFirstArrival, 1u);
    EXPECT_LE(seenAtFirstArrival, 9u);
    EXPECT_EQ(downloader.activeTransferCount(), 0u);

    // Nothing of the burst holds a place any longer.
    images.setDelay(0);
    images.put("after.png", solidPNG(4, 4, red));
    Platform::HttpRequest after;
    after.url = images.url("after.png");
    bool done = false;
    downloader.downloadImage(after, "after", [&](auto &, auto *, auto &) { done = true; }, {});
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
}

TEST_F(ArtFixture, AFrameDueWhileABurstOfPicturesArrivesIsDrawnBeforeTheRestOfThem)
{
    // The store answers the lot together, and each picture takes the main thread a while when
    // it arrives (a view showing it): a frame that falls due among them must not wait for all.
    images.setDelay(0.3);
    const int count = 8;
    struct Frame {
        const int &arrived;
        int arrivedBefore = -1;
    };
    int arrived = 0;
    Frame frame{arrived};
    for (int i = 0; i < count; ++i) {
        const std::string name = "together" + std::to_string(i) + ".png";
        images.put(name, solidPNG(4, 4, red));
        Platform::HttpRequest request;
        request.url = images.url(name);
        downloader.downloadImage(request, name,
                                 [&](auto &, auto *, auto &) {
                                     if (arrived++ == 0)
                                         g_idle_add_full(
                                             GDK_PRIORITY_REDRAW,
                                             [](gpointer data) {
                                                 auto *due = static_cast<Frame *>(data);
                                                 due->arrivedBefore = due->arrived;
                                                 return G_SOURCE_REMOVE;
                                             },
                                             &frame, nullptr);
                                     std::this_thread::sleep_for(std::chrono::milliseconds(3));
                                 },
                                 {});
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return images.requestCount("together" + std::to_string(count - 1) + ".png") > 0; }));
    // All answered while the main loop is busy elsewhere.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(runMainLoopUntil([&] { return arrived == count && frame.arrivedBefore >= 0; }));
    EXPECT_LT(frame.arrivedBefore, count) << "the frame waited for every picture of the burst";
    images.setDelay(0);
}

TEST_F(ArtFixture, PicturesAskedAheadWaitWhileAViewMovesAndThoseInSightGoOn)
{
    Platform::UserMotion::reset();
    images.put("ahead.png", solidPNG(4, 4, red));
    images.put("insight.png", solidPNG(4, 4, red));
    const auto request = [&](const char *name) {
        Platform::HttpRequest made;
        made.url = images.url(name);
        return made;
    };
    bool aheadArrived = false, inSightArrived = false;
    // A scroll's steps, as the list notes them, go on for a while.
    const auto step = [] { Platform::UserMotion::noteMotion(); };
    step();
    downloader.downloadImage(request("ahead.png"), "ahead", [&](auto &, auto *, auto &) { aheadArrived = true; }, {});
    downloader.downloadImage(request("insight.png"), "insight", [&](auto &, auto *, auto &) { inSightArrived = true; },
                             {});
    downloader.fetchFirst(images.url("insight.png"));
    ASSERT_TRUE(runMainLoopUntil([&] {
        step();
        return inSightArrived;
    }));
    for (int i = 0; i < 10; ++i) {
        step();
        runMainLoopFor(0.02);
    }
    EXPECT_FALSE(aheadArrived) << "a picture asked for ahead was fetched while the view moved";
    EXPECT_TRUE(store.requestsTo(std::string(OrvelleStandin::StandinImages::prefix) + "ahead.png").empty());
    // Still: it comes.
    ASSERT_TRUE(runMainLoopUntil([&] { return aheadArrived; }));
    Platform::UserMotion::reset();
}

TEST_F(ArtFixture, WhileAViewMovesFewPicturesOfRowsInSightTravelAtOnceAndTheRestFollowOnceStill)
{
    Platform::UserMotion::reset();
    // Slow answers: the transfers under way are those the store has been asked for, and none
    // ends (making room for another) while the view moves below.
    images.setDelay(1.0);
    const int count = 6;
    int arrived = 0;
    const auto step = [] { Platform::UserMotion::noteMotion(); };
    const auto name = [](int i) { return "row" + std::to_string(i) + ".png"; };
    const auto asked = [&] {
        std::size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += images.requestCount(name(i));
        return total;
    };
    step();
    for (int i = 0; i < count; ++i) {
        images.put(name(i), solidPNG(4, 4, red));
        Platform::HttpRequest request;
        request.url = images.url(name(i));
        downloader.downloadImage(request, name(i), [&](auto &, auto *, auto &) { ++arrived; }, {});
        downloader.fetchFirst(request.url);
    }
    ASSERT_TRUE(runMainLoopUntil([&] {
        step();
        return asked() >= 1;
    })) << "the rows in sight waited for the view to stop";
    for (int i = 0; i < 10; ++i) {
        step();
        runMainLoopFor(0.02);
    }
    EXPECT_LE(asked(), 2u) << "every picture of the rows in sight travelled at once while the view moved";
    // Still: the rest go at once, before the first pair has even been answered.
    ASSERT_TRUE(runMainLoopUntil([&] { return asked() == std::size_t(count); }, 0.9));
    ASSERT_TRUE(runMainLoopUntil([&] { return arrived == count; }));
    images.setDelay(0);
    Platform::UserMotion::reset();
}

// A fast scroll shows each row for a frame or two: the picture of a row that passed through
// sight never travels, while one still asked for goes once it has been asked for a moment, or
// once the view stops.
TEST_F(ArtFixture, WhileAViewMovesOnlyPicturesAskedForAMomentTravel)
{
    Platform::UserMotion::reset();
    const auto step = [] { Platform::UserMotion::noteMotion(); };
    const auto ask = [&](const std::string &name, bool &arrived) {
        images.put(name, solidPNG(4, 4, red));
        Platform::HttpRequest request;
        request.url = images.url(name);
        auto receipt = downloader.downloadImage(request, name,
                                                [&arrived](auto &, auto *, auto &) { arrived = true; }, {});
        downloader.fetchFirst(request.url);
        return receipt;
    };
    bool passedArrived = false, stayedArrived = false, settledArrived = false;

    // Asked for longer than a scroll step, still less than the moment: nothing travels.
    downloader.setSettleWhileMoving(std::chrono::hours(1));
    step();
    auto passed = ask("passed.png", passedArrived);
    ask("stayed.png", stayedArrived);
    for (int i = 0; i < 10; ++i) {
        step();
        runMainLoopFor(0.02);
    }
    EXPECT_EQ(images.requestCount("passed.png") + images.requestCount("stayed.png"), 0u)
        << "a picture travelled while the view moved on past its row";
    downloader.cancelTask(*passed);
    // The view stops: the picture still asked for comes at once, the other never.
    ASSERT_TRUE(runMainLoopUntil([&] { return stayedArrived; }));
    EXPECT_FALSE(passedArrived);
    EXPECT_EQ(images.requestCount("passed.png"), 0u);

    // Asked for the moment while the view goes on moving: it comes without the view stopping.
    downloader.setSettleWhileMoving(std::chrono::milliseconds(30));
    step();
    ask("settled.png", settledArrived);
    ASSERT_TRUE(runMainLoopUntil([&] {
        step();
        return settledArrived;
    }));
    Platform::UserMotion::reset();
}

TEST_F(ArtFixture, PicturesComingIntoSightGoAtOnceAndThoseForLaterAfterThoseShown)
{
    Platform::UserMotion::reset();
    // Eight transfers held in flight take every place; each one given up makes room for the next
    // waiting.
    images.holdAnswers();
    std::vector<std::shared_ptr<Platform::ImageDownloadReceipt>> running;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "running" + std::to_string(i) + ".png";
        images.put(name, solidPNG(4, 4, red));
        Platform::HttpRequest request;
        request.url = images.url(name);
        running.push_back(downloader.downloadImage(request, name, {}, {}));
        downloader.fetchFirst(request.url);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return store.requestLog().size() == 8; }));

    const auto record = [&](const std::string &name) {
        images.put(name, solidPNG(4, 4, red));
        return storeGame(name, {"all"}, "VDStatusGameReady");
    };
    const auto later = record("later.png");
    later->boxshotImageWhenFetched([](const Platform::ImageRef &) {}, VDGame::Need::Ahead);
    const auto shown = record("shown.png");
    EXPECT_FALSE(shown->boxshotImage()); // a row shows it
    // The rows a click brings into sight: they do not wait for a place.
    const auto coming = record("coming.png");
    coming->boxshotImageWhenFetched([](const Platform::ImageRef &) {}, VDGame::Need::Now);
    ASSERT_TRUE(runMainLoopUntil([&] { return images.requestCount("coming.png") == 1; }));
    EXPECT_EQ(store.requestLog().size(), 9u);

    // Nine run: two given up leave one place, for the picture shown; the next, for the later.
    for (std::size_t i = 0; i < 2; ++i)
        downloader.cancelTask(*running[i]);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.requestLog().size() == 10; }));
    EXPECT_EQ(images.requestCount("shown.png"), 1u);
    downloader.cancelTask(*running[2]);
    ASSERT_TRUE(runMainLoopUntil([&] { return images.requestCount("later.png") == 1; }));

    // Eight run again; a run of keys brings row after row into sight: eight more go at once,
    // and the next waits.
    std::vector<std::shared_ptr<VDGame>> keyed;
    for (int i = 0; i < 9; ++i) {
        keyed.push_back(record("keyed" + std::to_string(i) + ".png"));
        keyed.back()->boxshotImageWhenFetched([](const Platform::ImageRef &) {}, VDGame::Need::Now);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return store.requestLog().size() >= 19; }));
    EXPECT_EQ(images.requestCount("keyed7.png"), 1u);
    EXPECT_EQ(images.requestCount("keyed8.png"), 0u) << "past twice the bound, a picture in sight started";
    images.releaseAnswers();
}

TEST(DecodedPicture, KeepsItsPixelsWhenOtherPicturesPushThemOutOfMemory)
{
    // Pixels of decoded pictures are made again from their encoding once the shared cache
    // let them go; the grey version too.
    const auto first = Platform::Image::decode(solidPNG(256, 256, red));
    ASSERT_TRUE(first);
    const auto grey = first->monochrome();
    ASSERT_TRUE(grey);
    std::vector<Platform::ImageRef> others;
    for (int i = 0; i < 300; ++i) { // 75 MiB of pixels
        others.push_back(Platform::Image::decode(solidPNG(256, 256, 0xFF000000u | std::uint32_t(i))));
        ASSERT_TRUE(others.back() && others.back()->surface());
    }
    EXPECT_EQ(first->width(), 256);
    EXPECT_EQ(first->height(), 256);
    EXPECT_EQ(pixelAt(first->surface(), 100, 100), red);
    EXPECT_EQ(pixelAt(grey->surface(), 100, 100), 0xFF4C4C4Cu); // luma of pure red
    EXPECT_EQ(pixelAt(others.front()->surface(), 10, 10), 0xFF000000u);
    const auto drawn = Platform::Image::render(128, 128, [&](const Cairo::RefPtr<Cairo::Context> &context,
                                                            const Platform::ImageRect &rect) {
        first->drawInRect(context, rect, 1.0);
    });
    EXPECT_EQ(pixelAt(drawn->surface(), 64, 64), red);
}
