/*
 * Composes the artwork shown for a game record: its picture, or a placeholder when there is none,
 * dimmed and covered by an overlay that depends on the record's tags. Composed pictures are kept
 * per record and family, and made again when the source picture or the overlay choice changes.
 * Application icons are turned into the same two families of picture, either at once or on a
 * background queue that answers on the main queue. The shared overlay artwork is loaded on first
 * use and can be replaced while running. Names of store pictures are turned into addresses here
 * too.
 */
#include "Client/Games/VDGameArt.hpp"

#include "Client/Games/VDGame.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/OperationQueue.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/LocalProgram.hpp"
#include "Platform/UI/PicturePaintable.hpp"
#include "Platform/UI/ResourceImages.hpp"

#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;
using Platform::ImageRect;
using Platform::ImageRef;

// Guards loadedResources, which stays null until the first call of resources() or
// reloadResources().
std::mutex resourcesMutex;
std::shared_ptr<const VDGameArt::Resources> loadedResources;

ImageRef resourceImage(const char *name)
{
    auto image = Platform::ResourceImages::load(name, {}, 1);
    return image ? Platform::Image::fromTexture(image.texture) : nullptr;
}

// An image that fails to load stays null in its member, so users of the set test each one before
// drawing it.
std::shared_ptr<const VDGameArt::Resources> load()
{
    auto resources = std::make_shared<VDGameArt::Resources>();
    resources->missing = resourceImage("mg_boxshot_s_missing");
    resources->notDownloaded = resourceImage("mg_cloud");
    resources->hidden = resourceImage("mg_hidden");
    resources->disabled = resourceImage("mg_disabled");
    return resources;
}

// Characters an address may carry as they stand (RFC 3986 plus "%" of escapes and "#").
bool isURLCharacter(unsigned char c)
{
    // Rejects control characters, the space, DELETE and every byte of a multibyte UTF-8 character.
    // The unsigned parameter matters: as signed chars, bytes from 0x80 up would be negative.
    if (c <= 0x20 || c >= 0x7F)
        return false;
    return std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
}

} // namespace

// The reference is used after the lock is released. It stays valid across a reload because
// reloadResources() moves the old set to a list that is never emptied.
const VDGameArt::Resources &VDGameArt::resources()
{
    std::lock_guard lock(resourcesMutex);
    if (!loadedResources)
        loadedResources = load();
    return *loadedResources;
}

void VDGameArt::reloadResources()
{
    // Loaded before the lock is taken, so callers of resources() don't wait while the images are
    // read.
    auto fresh = load();
    std::lock_guard lock(resourcesMutex);
    // Pictures already handed out keep the old set alive through their own references.
    static std::vector<std::shared_ptr<const Resources>> retired;
    if (loadedResources)
        retired.push_back(loadedResources);
    loadedResources = std::move(fresh);
}

// The first matching test wins, so a hidden game that is also disabled shows only the hidden
// overlay. The number is the opacity of the picture beneath; the overlay itself is drawn at full
// strength.
VDGameArt::Choice VDGameArt::overlayForGame(const VDGame &game)
{
    if (game.isTaggedWithHidden())
        return {Overlay::Hidden, 0.5};
    if (game.isTaggedWithCPUDisabled())
        return {Overlay::Disabled, 0.5};
    if (game.isTaggedWithCloud() && !game.isReady() && !game.isStaticNoDownloadExternalServiceAppType())
        return {Overlay::NotDownloaded, 0.5};
    return {Overlay::None, 1.0};
}

ImageRect VDGameArt::composedRect(Family family)
{
    return family == Family::Boxshot ? ImageRect{0, 0, 100, 100} : ImageRect{0, 0, 256, 144};
}

// The badge overlay is centred in the 256 by 144 picture: (256 - 100) / 2 = 78 and (144 - 100) / 2
// = 22.
ImageRect VDGameArt::overlayRect(Family family)
{
    return family == Family::Boxshot ? ImageRect{0, 0, 100, 100} : ImageRect{78, 22, 100, 100};
}

namespace {

// The composed pictures handed out last, per record; records gone are swept now and then.
struct KeptComposed {
    // Weak, so that keeping a picture doesn't keep its record alive, and so that an entry left by
    // a freed record can be told from a new record at the same address.
    std::weak_ptr<const VDGame> game;
    // In these arrays index 0 is the boxshot and index 1 the other family.
    ImageRef composed[2];
    ImageRef from[2];
    VDGameArt::Choice choice[2];
};

std::mutex keptComposedMutex;
// Left to the process at its end: a large library's pictures freed one by one at exit were a
// good part of the quit.
using KeptComposedMap = std::unordered_map<const VDGame *, KeptComposed>;
KeptComposedMap &keptComposed = *new KeptComposedMap;
std::size_t keptComposedSweepAt = 1024;

} // namespace

ImageRef VDGameArt::keptComposedImage(const std::shared_ptr<const VDGame> &game, const ImageRef &picture,
                                      Family family)
{
    if (!game)
        return composedImage(game, picture, family);
    const Choice choice = overlayForGame(*game);
    const int slot = family == Family::Boxshot ? 0 : 1;
    // Held while composing, which may take resourcesMutex inside it. Code holding resourcesMutex
    // must therefore not call this method.
    std::lock_guard lock(keptComposedMutex);
    KeptComposed &kept = keptComposed[game.get()];
    // True for an entry just created, and for one left by a dead record whose address has been
    // reused; both start empty.
    if (kept.game.lock() != game)
        kept = KeptComposed{game, {}, {}, {}};
    if (kept.composed[slot] && kept.from[slot] == picture && kept.choice[slot] == choice)
        return kept.composed[slot];
    kept.composed[slot] = composedImage(game, picture, family);
    kept.from[slot] = picture;
    kept.choice[slot] = choice;
    ImageRef answer = kept.composed[slot];
    if (keptComposed.size() >= keptComposedSweepAt) {
        std::erase_if(keptComposed, [](const auto &entry) { return entry.second.game.expired(); });
        // The threshold grows with the survivors, so a large library isn't swept on every miss.
        // With 724 entries left the next sweep comes at 1448; with 200 left, at 1024.
        keptComposedSweepAt = std::max<std::size_t>(1024, keptComposed.size() * 2);
    }
    return answer;
}

// Clearing the composed picture is enough to force a new one on the next request. The other
// family's picture stays.
void VDGameArt::forgetKeptComposedImage(const VDGame &game, Family family)
{
    const int slot = family == Family::Boxshot ? 0 : 1;
    std::lock_guard lock(keptComposedMutex);
    const auto found = keptComposed.find(&game);
    if (found == keptComposed.end())
        return;
    found->second.composed[slot].reset();
    found->second.from[slot].reset();
}

ImageRef VDGameArt::composedImage(const std::shared_ptr<const VDGame> &game, const ImageRef &picture, Family family)
{
    ImageRef shown = picture && picture->width() > 0 ? picture : resources().missing;
    const ImageRect size = composedRect(family);
    // The closure looks up the record, its overlay choice and the artwork each time it runs. It
    // holds the record weakly, so a picture can outlive its record and is then drawn with a
    // default choice.
    return Platform::Image::drawn(
        size.width, size.height,
        [weakGame = std::weak_ptr<const VDGame>(game), shown, family](const Cairo::RefPtr<Cairo::Context> &context,
                                                                      const ImageRect &asked) {
            const ImageRect whole = composedRect(family);
            ImageRect rect = asked;
            // Only the origin of the asked rectangle is honoured. A badge asked at 10, 20 with
            // size 128 by 72 is drawn there at 256 by 144.
            if (rect.width != whole.width || rect.height != whole.height) {
                rect.width = whole.width;
                rect.height = whole.height;
            }
            const auto game = weakGame.lock();
            const Choice choice = game ? overlayForGame(*game) : Choice{};
            const Resources &art = resources();
            // A picture that proves undecodable once drawn shows the placeholder instead.
            if (shown && !shown->drawInRect(context, rect, choice.opacity) && art.missing)
                art.missing->drawInRect(context, rect, choice.opacity);
            ImageRef overlay;
            switch (choice.overlay) {
            case Overlay::Hidden: overlay = art.hidden; break;
            case Overlay::Disabled: overlay = art.disabled; break;
            case Overlay::NotDownloaded: overlay = art.notDownloaded; break;
            case Overlay::None: break;
            }
            if (overlay) {
                // Moves the overlay along with the picture: for a badge drawn at 10, 20 it lands
                // at 88, 42.
                ImageRect place = overlayRect(family);
                place.x += rect.x;
                place.y += rect.y;
                overlay->drawInRect(context, place, 1.0);
            }
        });
}

namespace {

// The bundle's icon file, or a desktop entry's Icon (drawn to fit `side` pixels when it is a
// drawing).
ImageRef appIcon(const std::string &appPath, int side)
{
    auto bundle = Platform::Bundle::open(appPath);
    if (!bundle) {
        const auto file = Platform::LocalProgram::iconFile(appPath, side);
        return file ? Platform::Image::decodeIconFile(*file, side) : nullptr;
    }
    const auto iconName = bundle->stringForKey("CFBundleIconFile");
    if (!iconName || iconName->empty())
        return nullptr;
    const fs::path resources = bundle->resourcesPath();
    // The name is tried as written, then with each extension. A file that exists but doesn't
    // decode lets the next candidate have its turn.
    for (const fs::path &candidate : {resources / *iconName, resources / (*iconName + ".png"),
                                     resources / (*iconName + ".icns")}) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            if (auto icon = Platform::Image::decodeFile(candidate))
                return icon;
    }
    return nullptr;
}

ImageRef drawnAppIcon(const ImageRef &icon, VDGameArt::Family family)
{
    const bool boxshot = family == VDGameArt::Family::Boxshot;
    bool drawn = false;
    auto made = Platform::Image::render(256, boxshot ? 256 : 144, [&](const Cairo::RefPtr<Cairo::Context> &context,
                                                                      const ImageRect &) {
        // The badge is wider than the icon, so the icon is drawn as a 144 square centred across
        // it: (256 - 144) / 2 = 56.
        drawn = icon->drawInRect(context, boxshot ? ImageRect{0, 0, 256, 256} : ImageRect{56, 0, 144, 144}, 1.0);
    });
    // An icon that proves undecodable leaves the record without one (and so the placeholder).
    return drawn ? made : nullptr;
}

// Where applications' icons are read and drawn: away from the window's thread, one at a time.
Platform::OperationQueue &appIconQueue()
{
    static auto *queue = [] {
        auto *made = new Platform::OperationQueue("appIcons"); // left to the process at its end
        made->setMaxConcurrentOperationCount(1);
        made->setBatchWork(true);
        return made;
    }();
    return *queue;
}

} // namespace

ImageRef VDGameArt::imageFromAppIcon(const std::string &appPath, Family family)
{
    const ImageRef icon = appIcon(appPath, family == Family::Boxshot ? 256 : 144);
    return icon ? drawnAppIcon(icon, family) : nullptr;
}

// The callback runs on the main queue, also when no icon was found; both images are then null.
void VDGameArt::imagesFromAppIconLater(const std::string &appPath,
                                       std::function<void(const AppIconImages &)> done)
{
    appIconQueue().addOperation([appPath, done = std::move(done)] {
        AppIconImages images;
        // Read once for both: a drawing is drawn at the larger size.
        if (const ImageRef icon = appIcon(appPath, 256)) {
            images.boxshot = drawnAppIcon(icon, Family::Boxshot);
            // Both come from the same icon, so when the boxshot couldn't be drawn the badge isn't
            // tried.
            images.badge = images.boxshot ? drawnAppIcon(icon, Family::Badge) : nullptr;
        }
        Platform::MainQueue::async([done, images] { done(images); });
    });
}

Glib::RefPtr<Gdk::Paintable> VDGameArt::boxshotIcon(const std::shared_ptr<VDGame> &game)
{
    if (!game)
        return {};
    // Without a running download there is nothing to wait for, so the paintable is made at once,
    // even from a null image.
    if (const ImageRef now = game->boxshotImage(); now || !game->activeImageDownloadReceipt())
        return Platform::PicturePaintable::create(now);
    const ImageRect size = composedRect(Family::Boxshot);
    auto icon = Platform::PicturePaintable::createAwaiting(int(size.width), int(size.height));
    // The callback holds the paintable, which can be filled in after it was returned. A null
    // result leaves it as it was.
    game->boxshotImageWhenFetched([icon](const ImageRef &image) {
        if (image)
            icon->showPicture(image);
    });
    return icon;
}

std::optional<std::string> VDGameArt::imageURLForName(const std::string &name)
{
    std::string url;
    if (name.rfind("http", 0) == 0) {
        url = name;
    } else {
        std::string base = VDEndpoints::current()->storeBase;
        // Trailing slashes are dropped so that the joined path has exactly one before
        // images_boxshots.
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        url = base + "/images_boxshots/" + name;
    }
    // Unsuitable characters are not escaped: a name such as "a b.png" yields no address at all.
    for (unsigned char c : url)
        if (!isURLCharacter(c))
            return std::nullopt;
    return url;
}
