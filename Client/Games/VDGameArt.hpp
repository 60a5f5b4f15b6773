#pragma once
// What the box-shot and badge pictures of game records share: the resource pictures (the
// missing placeholder and the three state overlays), the choice of overlay by the record's
// state, the composition of picture and overlay, the picture made from an application's
// icon, and the image address made from a name.

#include "Platform/UI/Image.hpp"

#include <functional>
#include <gdkmm/paintable.h>
#include <memory>
#include <optional>
#include <string>

class VDGame;

class VDGameArt {
public:
    enum class Family { Boxshot, Badge };
    enum class Overlay { None, Hidden, Disabled, NotDownloaded };

    struct Choice {
        Overlay overlay = Overlay::None;
        double opacity = 1.0;
        bool operator==(const Choice &) const = default;
    };

    struct Resources {
        Platform::ImageRef missing;       // "mg_boxshot_s_missing"
        Platform::ImageRef notDownloaded; // "mg_cloud"
        Platform::ImageRef hidden;        // "mg_hidden"
        Platform::ImageRef disabled;      // "mg_disabled"
    };

    // Loaded from the resources folder on first use; a missing file stays empty and draws
    // nothing.
    static const Resources &resources();
    // Reads the files again (after the resources folder changed).
    static void reloadResources();

    // First match wins: hidden, disabled, then cloud games not yet downloaded.
    static Choice overlayForGame(const VDGame &game);

    // Size of the composed picture (points) and where its overlay goes.
    static Platform::ImageRect composedRect(Family family);
    static Platform::ImageRect overlayRect(Family family);

    // A picture drawn on demand: the record's picture (or the placeholder) at the state's
    // opacity with the state's overlay above it, chosen when it is drawn. It holds the
    // record weakly (the kept pictures below outlive no record): once it is gone, no overlay.
    static Platform::ImageRef composedImage(const std::shared_ptr<const VDGame> &game,
                                            const Platform::ImageRef &picture, Family family);
    // The same, kept per record and family: asked again for the same picture while the
    // state's choice stays the same, the same object, so that views keep what they made of
    // it (a list rebinds its rows to records again and again). Thread-safe.
    static Platform::ImageRef keptComposedImage(const std::shared_ptr<const VDGame> &game,
                                                const Platform::ImageRef &picture, Family family);
    // Lets go of the one kept for the record and family (the record let go of its picture).
    static void forgetKeptComposedImage(const VDGame &game, Family family);

    // The record's box-shot for something shown once, an alert's or a sheet's icon: its
    // picture now, or drawn once fetched (empty until then). Main thread.
    static Glib::RefPtr<Gdk::Paintable> boxshotIcon(const std::shared_ptr<VDGame> &game);

    // The icon of the application bundle or desktop entry at the path drawn into the family's
    // size (256 x 256, or 256 x 144 with the icon centred); nullptr when it has no icon.
    // Blocking: it reads and decodes the icon's file.
    static Platform::ImageRef imageFromAppIcon(const std::string &appPath, Family family);
    struct AppIconImages {
        Platform::ImageRef boxshot;
        Platform::ImageRef badge;
    };
    // Both, made on a worker from one reading of the icon; `done` gets them on the main thread.
    static void imagesFromAppIconLater(const std::string &appPath,
                                       std::function<void(const AppIconImages &)> done);

    // A name beginning with "http" is the address itself; any other name lies in the
    // store's "images_boxshots" folder. nullopt when the result is not a valid address.
    static std::optional<std::string> imageURLForName(const std::string &name);
};
