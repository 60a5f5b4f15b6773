#include "bench/window/BenchLibrary.hpp"

#include "Client/Games/VDPlatformFileBookmarks.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Games/VDGameStatus.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>

namespace fs = std::filesystem;

namespace BenchWindow {

namespace {

// Under the store's picture folder, so that records name their pictures as the store's do
// (the client makes the address from the name).
constexpr const char *artFolder = "/images_boxshots/";
// Has to begin with artFolder: the name methods skip that many characters of it, which leaves
// "bench/" at the head of each name.
constexpr const char *artPrefix = "/images_boxshots/bench/";
// Pictures in each pool: enough that neighbouring records rarely share one.
constexpr int poolSize = 300;

// A small deterministic generator: the same library on every run.
struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // This is the SplitMix64 step: the state moves on by a fixed odd number, wrapping at 64 bits,
    // and the shifts and multiplications mix a copy of it into the result.
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be above zero, as it is the divisor.
    int below(int n) { return int(next() % std::uint64_t(n)); }
    // The top 53 bits fill a double's precision exactly, so the result can be 0 but stays below 1.
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    bool chance(double p) { return unit() < p; }
};

// The quality goes in as an option for JPEG; the PNG caller passes null, which leaves the option
// list empty.
std::string encode(GdkPixbuf *pixbuf, const char *type, const char *quality)
{
    gchar *bytes = nullptr;
    gsize size = 0;
    if (quality)
        gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, type, nullptr, "quality", quality, nullptr);
    else
        gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, type, nullptr, nullptr);
    // The size is passed because encoded bytes may contain zeros. A failed save leaves a null
    // buffer and size 0, which becomes an empty string.
    std::string encoded(bytes ? bytes : "", size);
    g_free(bytes);
    return encoded;
}

// A picture like a game's art: a gradient, shapes in a few colours, a mark in the middle, a band
// of "lettering" and grain. `grain` sets how much detail the encoder must keep, and with it the file's size.
std::string artPicture(int width, int height, std::uint64_t seed, int grain)
{
    Random random(seed);
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // Rows may be padded, so the next row is found by the stride and not by width * 3.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Colours 0 and 1 are the ends of the gradient; shapes take theirs from 2 to 5.
    std::array<std::array<int, 3>, 6> palette{};
    for (auto &colour : palette)
        for (int &channel : colour)
            channel = random.below(256);
    struct Shape {
        double x, y, rx, ry;
        int colour;
        bool round;
    };
    std::vector<Shape> shapes;
    // Draws 4 to 9 shapes. The half-widths and half-heights start at 10, so the divisions by rx
    // and ry below never meet zero. The braces fix the order of the draws from left to right.
    for (int i = 0, n = 4 + random.below(6); i < n; ++i)
        shapes.push_back({random.unit() * width, random.unit() * height, 10 + random.unit() * width / 3,
                          10 + random.unit() * height / 3, 2 + random.below(4), random.chance(0.5)});
    // The band starts between 62% and 82% of the height and is about a ninth of it tall, so it
    // ends inside the picture: for 256 rows it starts at 158 to 209 and takes 28.
    const int bandTop = int(height * (0.62 + random.unit() * 0.2));
    const int bandHeight = std::max(8, height / 9);
    for (int y = 0; y < height; ++y) {
        guchar *row = pixels + y * stride;
        for (int x = 0; x < width; ++x) {
            // Runs from 0 in the top left corner to nearly 1 in the bottom right, which makes the
            // gradient diagonal.
            const double t = (double(x) / width + double(y) / height) / 2;
            int rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = int(palette[0][c] * (1 - t) + palette[1][c] * t);
            // Later shapes lie over earlier ones, and each lets a quarter of what is below show
            // through: 100 under a shape's 200 becomes (100 + 600) / 4 = 175.
            for (const auto &shape : shapes) {
                const double dx = (x - shape.x) / shape.rx, dy = (y - shape.y) / shape.ry;
                const bool inside = shape.round ? dx * dx + dy * dy <= 1 : std::abs(dx) <= 1 && std::abs(dy) <= 1;
                if (inside)
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = (rgb[c] + palette[shape.colour][c] * 3) / 4;
            }
            // A black and white chequered mark in the middle, which no placeholder has: the
            // benchmark tells a picture on screen by it, in colour or grey.
            if (std::abs(x - width / 2) < width / 8 && std::abs(y - height / 2) < width / 8) {
                // Adding 256 keeps the dividends positive. Without it, division would round
                // towards zero on both sides of the centre and make the middle squares twice as
                // wide. The shades 250 and 10 lie well beyond the limits of 200 and 60 that
                // showsArt tests.
                const int shade = ((x - width / 2 + 256) / 16 + (y - height / 2 + 256) / 16) % 2 ? 250 : 10;
                rgb[0] = rgb[1] = rgb[2] = shade;
            }
            // Lettering: short dark strokes in a band.
            if (y >= bandTop && y < bandTop + bandHeight && x > width / 10 && x < width * 9 / 10 &&
                ((x / 3 + (y - bandTop) / 4) % 5 < 2))
                for (int &channel : rgb)
                    channel /= 4;
            // Each channel gets its own shift from -grain to +grain, clamped to a byte; a grain of
            // 0 draws no numbers.
            for (int &channel : rgb)
                channel = std::clamp(channel + (grain > 0 ? random.below(2 * grain + 1) - grain : 0), 0, 255);
            row[x * 3] = guchar(rgb[0]);
            row[x * 3 + 1] = guchar(rgb[1]);
            row[x * 3 + 2] = guchar(rgb[2]);
        }
    }
    // The quality is the same for every picture, which leaves the grain as the means of steering
    // the file size.
    std::string jpeg = encode(pixbuf, "jpeg", "85");
    g_object_unref(pixbuf);
    return jpeg;
}

// The grain that gives pictures of about `bytes` on average (a few samples, halving the range).
int grainFor(int width, int height, std::size_t bytes)
{
    // Bisects on the premise that more grain makes bigger files. Grain 96 is never tried, so it is
    // also the answer when no smaller grain reaches the wanted size.
    int low = 0, high = 96;
    // The range shrinks from 96 to 1 in six or seven rounds, each of which draws and encodes four
    // pictures.
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        std::size_t total = 0;
        // The same four seeds serve every round, so two rounds differ in nothing but the grain.
        for (std::uint64_t seed = 0; seed < 4; ++seed)
            total += artPicture(width, height, 1000 + seed, middle).size();
        (total / 4 < bytes ? low : high) = middle;
    }
    // This is the upper end of the range: the smallest grain tried whose mean reached `bytes`, or
    // 96.
    return high;
}

// A small PNG (a 96x128 box in one colour).
std::string plainPicture()
{
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 96, 128);
    // The same blue as plainArt in showsArt, with full opacity in the last byte; the two have to
    // change together.
    gdk_pixbuf_fill(pixbuf, 0x285aa0ff);
    std::string png = encode(pixbuf, "png", nullptr);
    g_object_unref(pixbuf);
    return png;
}

// Rounds down to whole bytes; an empty list gives 0 and avoids a division by zero.
std::size_t meanSize(const std::vector<std::string> &pictures)
{
    if (pictures.empty())
        return 0;
    std::size_t total = 0;
    for (const auto &picture : pictures)
        total += picture.size();
    return total / pictures.size();
}

// ---- Titles -------------------------------------------------------------------------------

const std::vector<const char *> adjectives{
    "Ancient", "Broken",   "Crimson", "Dark",    "Eternal", "Frozen",  "Golden",  "Hidden",  "Iron",     "Jade",
    "Lost",    "Mystic",   "Neon",    "Obsidian", "Silent", "Quantum", "Rogue",   "Savage",  "Twisted",  "Ultimate",
    "Wild",    "Electric", "Final",   "Brave",   "Cosmic",  "Distant", "Endless", "Fallen",  "Grand",    "Haunted",
    "Infinite", "Jagged",  "Kinetic", "Lunar",   "Midnight", "Northern", "Outer", "Phantom", "Radiant",  "Scarlet",
    "Tiny",    "Velvet",   "Wandering", "Young", "Zealous", "Amber",   "Bitter",  "Clockwork"};
const std::vector<const char *> nouns{
    "Kingdom", "Empire",   "Legends", "Frontier", "Voyage",  "Station", "Citadel", "Harbor", "Odyssey",  "Dungeon",
    "Raiders", "Tactics",  "Outpost", "Chronicles", "Knights", "Islands", "Racers", "Garden", "Machines", "Shadows",
    "Colony",  "Quest",    "Horizon", "Arena",    "Tycoon",  "Hunters", "Skies",   "Depths", "Academy",  "Rebellion",
    "Alchemy", "Bastion",  "Caravan", "Drifters", "Echoes",  "Forge",   "Gambit",  "Heist",  "Inferno",  "Journey",
    "Keep",    "Labyrinth", "Mercenaries", "Nomads", "Oracle", "Pilgrims", "Realms", "Sentinels"};
const std::vector<const char *> places{"Aldoria", "the North", "Mars",      "Neo Tokyo", "the Deep",  "Avalon",
                                       "Eldermoor", "the Void", "Kepler",   "Ravenholm", "Zanzibar",  "Ys",
                                       "Atlantis", "Brightwater", "Cydonia", "Dunmore",  "Everfall",  "Fjordheim",
                                       "Glasswing", "Hollowmere", "Ironvale", "Juniper Bay", "Kessel", "Lowlands"};
const std::vector<const char *> subtitles{"Remastered",      "Game of the Year Edition", "Director's Cut",
                                          "Complete Edition", "Origins",  "Rising",   "Reloaded",  "Anniversary",
                                          "The Lost Tapes",  "Second Dawn", "Winter's End", "Shattered Crown",
                                          "Deluxe",          "Gold Edition", "Redux",   "Awakening"};
const std::vector<const char *> classics{"Solitaire", "Chess", "Mahjong", "Sudoku", "Backgammon", "Pinball"};
const std::vector<const char *> names{"Zoë", "Élodie", "Björn", "Ángel", "Max",  "Ada",   "Kai",  "Otto",
                                      "Nadia", "Iker", "Sven", "Priya", "Jonas", "Lucía", "Mateo", "Yuki"};
// These carry their own leading space because they are appended to a title as they are.
const std::vector<const char *> sequels{" 2", " 3", " 4", " II", " III", " IV", " 2: Reborn", " Zero"};

// Uses one draw; the list must not be empty, as its size is the divisor in below().
template <typename List> const char *pick(Random &random, const List &list)
{
    return list[std::size_t(random.below(int(list.size())))];
}

std::string realisticTitle(Random &random)
{
    std::string title;
    // The five numbered patterns come up once in nine each; the plain adjective and noun take the
    // other four ninths.
    switch (random.below(9)) {
    case 0:
        title = std::string("The ") + pick(random, nouns) + " of " + pick(random, places);
        break;
    case 1:
        title = std::string(pick(random, nouns)) + ": " + pick(random, adjectives) + " " + pick(random, nouns);
        break;
    case 2:
        title = std::string(pick(random, names)) + "'s " + pick(random, nouns);
        break;
    // The classics come up in 3% of this ninth, about one title in 300. The other titles here
    // start with a year from 1940 to 2019, so some titles sort as digits.
    case 3:
        // A handful of titles many stores sell: ties in the title sort.
        title = random.chance(0.03) ? pick(random, classics)
                                    : std::to_string(1940 + random.below(80)) + ": " + pick(random, adjectives) +
                                          " " + pick(random, nouns);
        break;
    case 4:
        title = std::string("the ") + pick(random, adjectives) + " " + pick(random, nouns); // lower case first
        break;
    default:
        title = std::string(pick(random, adjectives)) + " " + pick(random, nouns);
        break;
    }
    // The two endings are drawn apart, so about 12% of titles get both, as in "Dark Quest II:
    // Rising".
    if (random.chance(0.3))
        title += pick(random, sequels);
    if (random.chance(0.4))
        title += std::string(": ") + pick(random, subtitles);
    return title;
}

// Plain libraries go through the first six in turn; realistic ones draw from all twelve.
const std::vector<const char *> genres{"Action",   "Adventure", "Puzzle", "Strategy", "Racing",    "Simulation",
                                       "Role-Playing", "Sports", "Casual", "Arcade",   "Educational", "Shooter"};

// Lays out the least of a macOS application: a property list naming the executable, and a script
// that ends at once with success. The identifier goes into the XML as it stands, so it must hold
// no markup characters.
void writeApplication(const fs::path &app, const std::string &identifier)
{
    fs::create_directories(app / "Contents/MacOS");
    std::ofstream(app / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>game</string>"
           "<key>CFBundleIdentifier</key><string>"
        << identifier << "</string></dict></plist>";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // its permissions are set.
    std::ofstream(app / "Contents/MacOS/game") << "#!/bin/sh\nexit 0\n";
    // Mode 755: a newly written file has no execute permission of its own.
    fs::permissions(app / "Contents/MacOS/game", fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
}

} // namespace

// ---- Pictures -----------------------------------------------------------------------------

struct BenchPictures::Pool {
    std::string plain;
    std::vector<std::string> boxes;
    std::vector<std::string> badges;
};

// All the drawing and encoding happens here, before the route exists, so a request costs no more
// than a lookup and a reply.
BenchPictures::BenchPictures(OrvelleStandin::StandinStore &store) : store_(store), pool_(std::make_shared<Pool>())
{
    pool_->plain = plainPicture();
    // The targets are averages of 22 KiB for a box and 13 KiB for a badge; single pictures differ
    // from them.
    const int boxGrain = grainFor(256, 256, 22 * 1024);
    const int badgeGrain = grainFor(256, 144, 13 * 1024);
    for (int i = 0; i < poolSize; ++i) {
        // Boxes take even seeds and badges odd ones, so no two pictures start from the same seed:
        // index 5 uses 10 and 11.
        pool_->boxes.push_back(artPicture(256, 256, std::uint64_t(i) * 2, boxGrain));
        pool_->badges.push_back(artPicture(256, 144, std::uint64_t(i) * 2 + 1, badgeGrain));
    }
    // The handler holds its own share of the pool, so the pictures stay in memory for as long as
    // the handler does.
    store_.route(
        "GET", artPrefix,
        [pool = pool_](const OrvelleStandin::StandinRequest &request) {
            // "<kind>/<index>.<ext>"
            const std::string rest = request.path.substr(std::string(artPrefix).size());
            const auto slash = rest.find('/');
            const std::string kind = rest.substr(0, slash);
            // For "box/305.jpg" the slash is at 3, atoi reads 305 and stops at the dot, and the
            // pool index becomes 305 % 300 = 5. A path without a slash gets -1 and a 404.
            const int index = slash == std::string::npos ? -1 : std::atoi(rest.c_str() + slash + 1);
            if (index < 0)
                return OrvelleStandin::StandinResponse::text("not found", 404);
            // Any index gets the same bytes: the number serves to give each record an address of
            // its own.
            if (kind == "plain")
                return OrvelleStandin::StandinResponse::withContentType("image/png", pool->plain);
            if (kind == "box")
                return OrvelleStandin::StandinResponse::withContentType("image/jpeg",
                                                                        pool->boxes[std::size_t(index) % poolSize]);
            if (kind == "badge")
                return OrvelleStandin::StandinResponse::withContentType("image/jpeg",
                                                                        pool->badges[std::size_t(index) % poolSize]);
            return OrvelleStandin::StandinResponse::text("not found", 404);
        },
        OrvelleStandin::PathMatch::Prefix);
}

// Uses the same method, prefix and match as the constructor's route. The store is held by
// reference and must outlive this object.
BenchPictures::~BenchPictures()
{
    store_.unroute("GET", artPrefix, OrvelleStandin::PathMatch::Prefix);
}

// Moving the pointer past artFolder leaves the name relative to it: index 7 gives
// "bench/plain/7.png".
std::string BenchPictures::plainName(int index) const
{
    return std::string(artPrefix + std::strlen(artFolder)) + "plain/" + std::to_string(index) + ".png";
}

// The index may exceed the pool: 5 and 305 give different names, for which the route sends the
// same picture.
std::string BenchPictures::boxName(int index) const
{
    return std::string(artPrefix + std::strlen(artFolder)) + "box/" + std::to_string(index) + ".jpg";
}

std::string BenchPictures::badgeName(int index) const
{
    return std::string(artPrefix + std::strlen(artFolder)) + "badge/" + std::to_string(index) + ".jpg";
}

std::size_t BenchPictures::meanBoxBytes() const
{
    return meanSize(pool_->boxes);
}

std::size_t BenchPictures::meanBadgeBytes() const
{
    return meanSize(pool_->badges);
}

// Every rectangle has to show art, either as the plain blue (or its grey) over more than half its
// pixels or as at least one dark and one light pixel. One rectangle without it, or of no area,
// makes the answer false.
bool showsArt(const PixelGrab &pixels)
{
    // The grey is the blue's luma by the formula below: (299 * 40 + 587 * 90 + 114 * 160) / 1000 =
    // 83, or 0x53.
    static const Colour plainArt{0x28, 0x5a, 0xa0}, plainArtGrey{0x53, 0x53, 0x53};
    for (std::size_t n = 0; n < pixels.count(); ++n) {
        int plain = 0, dark = 0, light = 0, all = 0;
        for (int y = 0; y < pixels.rect(n).height; ++y)
            for (int x = 0; x < pixels.rect(n).width; ++x) {
                const Colour colour = pixels.at(n, x, y);
                plain += colour.near(plainArt, 6) || colour.near(plainArtGrey, 6);
                const int luma = (299 * colour.red + 587 * colour.green + 114 * colour.blue) / 1000;
                dark += luma < 60;
                light += luma > 200;
                ++all;
            }
        if (plain * 2 <= all && (dark == 0 || light == 0))
            return false;
    }
    // With no rectangles the loop proves nothing, so the answer is false.
    return pixels.count() > 0;
}

// ---- Records ------------------------------------------------------------------------------

void writeLibrary(const LibraryKind &kind, const fs::path &products, const fs::path &apps,
                  const BenchPictures &pictures)
{
    fs::create_directories(products);
    VDGameServices services;
    // The path is captured by value because the services keep this function after the parameter is
    // gone.
    services.productsDirectory = [products] { return products; };
    services.bookmarks = std::make_shared<VDPlatformFileBookmarks>();
    VDGameServices::install(std::move(services));
    // The added parts come to 0, 7, 13 or 20, all below 31, so no two combinations of count and
    // flags share a seed. Only realistic records draw from it.
    Random random(std::uint64_t(kind.count) * 31 + (kind.allShown ? 7 : 0) + (kind.realistic ? 13 : 0));
    // A fixed moment in seconds in place of the clock, so play dates do not shift from run to run.
    const double now = 1'760'000'000.0;
    constexpr double day = 86400;
    for (int i = 0; i < kind.count; ++i) {
        auto game = VDGame::create();
        const std::string productID = std::to_string(100000 + i);
        game->setProductID(productID);
        game->addTag("all");
        // One game in five is a demo, or all of them when the library is to be shown whole.
        const bool demo = kind.allShown || i % 5 == 0;
        game->addTag(demo ? "demo" : "purchase");
        // A tenth in the user's first own category (the one a client without any makes), in an
        // order of its own: demos, shown signed out too.
        if (i % 10 == 0) {
            game->addTag("custom00");
            // In a library of 100, records 0, 10, 20 and 30 get the places 0, 70, 40 and 10.
            game->setIndexForTag(std::int64_t((std::uint64_t(i) * 7u) % std::uint64_t(kind.count)), "custom00");
        }
        if (!kind.realistic) {
            // Titles out of product order, so that a sort by title moves nearly every row.
            const int scrambled = int((std::uint64_t(i) * 7919u) % std::uint64_t(kind.count));
            // 7919 is prime, so the numbers are all different unless the count is a multiple of
            // it. Of 1000 records, record 1 becomes "Game 100919" and record 2 "Game 100838".
            game->setTitle("Game " + std::to_string(100000 + scrambled));
            game->setCategoryName(genres[std::size_t(i % 6)]);
            // Box and badge take neighbouring numbers, so no address is used twice: record 3 has 6
            // and 7.
            game->setBoxshot(pictures.plainName(2 * i));
            game->setBadge(pictures.plainName(2 * i + 1));
            // Played in an order of their own: each column click changes the order.
            const int played = int((std::uint64_t(i) * 104729u) % std::uint64_t(kind.count));
            // Dates lie whole minutes apart: of 1000 records, record 1 is 729 minutes after the
            // base. The 64-bit product matters, since 104729 * i passes the range of an int beyond
            // some 20,000 records.
            game->setLastPlayed(Platform::Value(Platform::Date{1'700'000'000.0 + double(played) * 60}));
            game->setStatus(std::string(VDGameStatus::Primordial));
            game->encryptAndArchive();
            continue;
        }
        game->setTitle(realisticTitle(random));
        game->setCategoryName(pick(random, genres));
        game->setBoxshot(pictures.boxName(i));
        game->setBadge(pictures.badgeName(i));
        // About one game in nine installed, most of those played; a few others played once.
        const bool installed = random.chance(0.11);
        if (installed) {
            const fs::path app = apps / (productID + ".app");
            writeApplication(app, "net.example.bench.g" + productID);
            game->setAppURL(app.string());
            game->setBundleID("net.example.bench.g" + productID);
            game->setStatus(std::string(demo ? VDGameStatus::DemoReady : VDGameStatus::GameReady));
            // 80 MB to 40 GB, most of them a few GB.
            const double bytes = 80e6 * std::pow(500.0, random.unit());
            // The power spreads sizes evenly by ratio, not by amount: a draw of 0.5 gives about
            // 1.8 GB, halfway between the ends in that sense. Such sizes need 64 bits.
            game->setAllocatedSizeOnDisk(Platform::Value(std::int64_t(bytes)));
            if (random.chance(0.85)) {
                // Played within the last two years, for up to 200 hours, counted in seconds.
                game->setLastPlayed(Platform::Value(Platform::Date{now - random.unit() * 730 * day}));
                game->setTotalTimePlayed(Platform::Value(std::int64_t(random.unit() * 200 * 3600)));
            }
        } else {
            game->setStatus(std::string(VDGameStatus::Primordial));
            // Together with the installed games, about one record in five has a play date; the
            // others are left without one.
            if (random.chance(0.12)) {
                game->setLastPlayed(Platform::Value(Platform::Date{now - random.unit() * 1500 * day}));
                game->setTotalTimePlayed(Platform::Value(std::int64_t(random.unit() * 20 * 3600)));
            }
        }
        // Comes after the last setter, so that the stored record holds every field set above.
        game->encryptAndArchive();
    }
    // Archiving goes through a queue; waiting for it here means the library is written out before
    // the caller goes on.
    VDGameServices::current()->archives().queue().waitUntilAllOperationsAreFinished();
}

} // namespace BenchWindow
