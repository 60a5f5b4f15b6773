// Game record: box-shot and badge pictures, fetched from the store's image server or made
// from the installed application's icon, with grey versions and state overlays.

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArt.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Games/VDKeptGamePictures.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/UI/ImageDownloader.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace {

using Platform::ImageRef;

// The counter is atomic, so two threads asking at once get different numbers; the first identifier
// is "image-receipt-1".
std::string newReceiptID()
{
    // Receipt identifiers only need to be unique in this process.
    static std::atomic<std::uint64_t> next{1};
    return fmt::format("image-receipt-{}", next++);
}

// Names the property that holds the store's picture name. Whether that property is null decides if
// the picture comes from the store or from the application's icon.
std::string nameKey(VDArtFamily family)
{
    return family == VDArtFamily::Boxshot ? "boxshot" : "badge";
}

} // namespace

// ---- View-facing pictures -----------------------------------------------------------

ImageRef VDGame::boxshotImage()
{
    // lock_ has to be recursive: internalImageWithBadge calls this while it already holds the
    // lock, and internalImage calls other locking methods the same way.
    std::lock_guard lock(lock_);
    return internal_boxshotImage();
}

ImageRef VDGame::boxshotImageWithBadge()
{
    std::lock_guard lock(lock_);
    return internal_boxshotImageWithBadge();
}

ImageRef VDGame::badgeImage()
{
    std::lock_guard lock(lock_);
    return internal_badgeImage();
}

ImageRef VDGame::badgeImageWithBadge()
{
    std::lock_guard lock(lock_);
    return internal_badgeImageWithBadge();
}

// Returns only what is held at the moment. Unlike internalImage, it starts no fetch, reads no icon
// and doesn't mark the picture as used.
ImageRef VDGame::boxshotColor() const
{
    std::lock_guard lock(lock_);
    return boxshotArt_.color;
}

ImageRef VDGame::boxshotMonochrome() const
{
    std::lock_guard lock(lock_);
    return boxshotArt_.monochrome;
}

ImageRef VDGame::badgeColor() const
{
    std::lock_guard lock(lock_);
    return badgeArt_.color;
}

ImageRef VDGame::badgeMonochrome() const
{
    std::lock_guard lock(lock_);
    return badgeArt_.monochrome;
}

// Null when no download is under way. boxshotImageWhenFetched relies on that to tell a picture
// still to come from one that won't.
VDGame::ImageReceipt VDGame::activeImageDownloadReceipt() const
{
    std::lock_guard lock(lock_);
    return boxshotArt_.receipt;
}

VDGame::ImageReceipt VDGame::activeBadgeDownloadReceipt() const
{
    std::lock_guard lock(lock_);
    return badgeArt_.receipt;
}

// Chooses the picture for the record's state. Without a store name it is the application's icon,
// or null if there is no application either. With a name it is the colour picture for a record
// that is ready or of the static external kind, and the grey one otherwise. Null can also mean
// that the picture is still on its way; setColorAndTriggerKVO then resets the view-facing pictures
// when it arrives.
ImageRef VDGame::internalImage(VDArtFamily family)
{
    std::lock_guard lock(lock_);
    ArtState &state = art(family);
    if (valueForKey(nameKey(family)).isNull()) {
        if (!appURL())
            return nullptr;
        if (!state.color)
            createColorFromAppIcon(family);
        return state.color;
    }
    if (isReady() || isStaticNoDownloadExternalServiceAppType()) {
        if (!state.color)
            downloadColorFirst(family);
        if (state.color)
            VDGameServices::current()->pictures().touch(*this, family);
        return state.color;
    }
    if (!state.monochrome && !state.color)
        downloadColorFirst(family); // the cache may still hold it: then it is there at once
    if (!state.monochrome && !state.color)
        return nullptr;
    VDGameServices::current()->pictures().touch(*this, family);
    // The grey version is made from the colour one on first use and then kept, so later calls
    // don't convert it again.
    return state.monochrome ? state.monochrome : createMonochrome(family);
}

void VDGame::downloadColorFirst(VDArtFamily family)
{
    // Without callbacks the result goes to setColorAndTriggerKVO. A picture found in the cache is
    // therefore in place when this returns, and no receipt is left to move forward.
    downloadColor(family, {}, {});
    // A view shows the record now: its picture goes before those the library asked for ahead.
    ImageReceipt receipt;
    {
        std::lock_guard lock(lock_);
        receipt = art(family).receipt;
    }
    if (receipt)
        VDGameServices::current()->images().fetchFirst(receipt->request.url);
}

// Needs a record owned by a shared_ptr, because shared_from_this throws otherwise. The composed
// picture is kept by VDGameArt, not here, so letGoOfPicture has to have it forgotten separately.
ImageRef VDGame::internalImageWithBadge(VDArtFamily family)
{
    std::lock_guard lock(lock_);
    const ImageRef picture = family == VDArtFamily::Boxshot ? boxshotImage() : badgeImage();
    return VDGameArt::keptComposedImage(shared_from_this(), picture,
                                        family == VDArtFamily::Boxshot ? VDGameArt::Family::Boxshot
                                                                       : VDGameArt::Family::Badge);
}

// Returns null when there is no colour picture to convert; a grey version made earlier is
// replaced.
ImageRef VDGame::createMonochrome(VDArtFamily family)
{
    std::lock_guard lock(lock_);
    ArtState &state = art(family);
    if (!state.color)
        return nullptr;
    state.monochrome = state.color->monochrome();
    return state.monochrome;
}

void VDGame::createColorFromAppIcon(VDArtFamily)
{
    std::lock_guard lock(lock_);
    const auto path = appURL();
    // Read once for both families, off the window's thread: views ask again and again, and an
    // icon refused is neither read nor logged again.
    if (!path || appIconAskedFor_ == *path)
        return;
    // Noted before the reading starts, so requests that come in meanwhile return above. Another
    // application path gets past the check, and letGoOfPicture clears the note to allow a new
    // reading.
    appIconAskedFor_ = *path;
    VDGameArt::imagesFromAppIconLater(*path, [weak = weak_from_this(), path = *path](const auto &icons) {
        const auto self = weak.lock();
        // The record may be gone or point to another application by the time the icon has been
        // read; the icon would then belong to the wrong path and is dropped.
        if (!self || self->appURL() != path)
            return;
        // A family that has received a store name in the meantime is skipped, so a late icon
        // doesn't replace the store's picture.
        for (const auto &[family, icon] :
             {std::pair{VDArtFamily::Boxshot, icons.boxshot}, std::pair{VDArtFamily::Badge, icons.badge}})
            if (icon && self->valueForKey(nameKey(family)).isNull())
                self->setColorAndTriggerKVO(family, icon);
    });
}

// ---- Fetching -----------------------------------------------------------------------

void VDGame::downloadBoxshotColor(ImageSuccess success, ImageFailure failure)
{
    downloadColor(VDArtFamily::Boxshot, std::move(success), std::move(failure));
}

void VDGame::downloadBadgeColor(ImageSuccess success, ImageFailure failure)
{
    downloadColor(VDArtFamily::Badge, std::move(success), std::move(failure));
}

// With no picture name it returns without calling either callback, so a caller can't count on an
// answer.
void VDGame::downloadColor(VDArtFamily family, ImageSuccess success, ImageFailure failure)
{
    std::string name;
    if (family == VDArtFamily::Boxshot) {
        const std::string doubled = boxshot2x();
        // The double-size name is used only if the screen calls for it and the record has one;
        // otherwise the normal name serves.
        name = VDGameServices::current()->hasRetinaScreen() && !doubled.empty() ? doubled : boxshot();
    } else {
        name = badge();
    }
    if (name.empty())
        return;
    Platform::HttpRequest request;
    // A name that makes no valid address gives a request without one.
    request.url = VDGameArt::imageURLForName(name).value_or("");
    // A request without an address is passed on deliberately: setImageWithRequest then cancels the
    // running download and, as the placeholder is null, clears the colour picture.
    setImageWithRequest(family, request, nullptr, std::move(success), std::move(failure));
}

void VDGame::setImageWithURLRequest(const Platform::HttpRequest &request, const ImageRef &placeholder,
                                    ImageSuccess success, ImageFailure failure)
{
    setImageWithRequest(VDArtFamily::Boxshot, request, placeholder, std::move(success), std::move(failure));
}

void VDGame::setBadgeWithURLRequest(const Platform::HttpRequest &request, const ImageRef &placeholder,
                                    ImageSuccess success, ImageFailure failure)
{
    setImageWithRequest(VDArtFamily::Badge, request, placeholder, std::move(success), std::move(failure));
}

// Keeps at most one download per family, recorded by its receipt. A request without an address
// sets the placeholder, one for the address already being fetched changes nothing, and one for
// another address replaces the running download.
void VDGame::setImageWithRequest(VDArtFamily family, const Platform::HttpRequest &request,
                                 const ImageRef &placeholder, ImageSuccess success, ImageFailure failure)
{
    std::lock_guard lock(lock_);
    if (request.url.empty()) {
        cancelDownloadTask(family);
        setColorAndTriggerKVO(family, placeholder);
        return;
    }
    // The callbacks of this second request are not attached to the running download. A caller that
    // must have an answer joins the transfer as boxshotImageWhenFetched does.
    if (isActiveTaskURLEqual(family, request))
        return;
    cancelDownloadTask(family);

    auto &downloader = VDGameServices::current()->images();
    // A cached picture is answered before this returns, with a null response and with lock_ still
    // held. If the caller gave a success callback, storing the picture is left to that callback.
    if (auto cached = downloader.imageCache().imageForURL(request.url)) {
        if (success)
            success(&request, nullptr, cached);
        else
            setColorAndTriggerKVO(family, cached);
        clearActiveDownload(family);
        return;
    }

    // Made before the download starts, because the callbacks have to capture it while the receipt
    // itself exists only after downloadImage returns.
    const std::string receiptID = newReceiptID();
    // The callbacks hold the record weakly: its release cancels the download instead.
    auto weak = weak_from_this();
    auto onSuccess = [weak, family, receiptID, success](const Platform::HttpRequest &req,
                                                        const Platform::HttpResponse *response, const ImageRef &image) {
        auto self = weak.lock();
        if (!self)
            return;
        // Drops the answer of a download that has been cancelled or replaced, so a slow old
        // picture can't overwrite a newer one.
        if (!self->takeActiveDownload(family, receiptID))
            return;
        if (success)
            success(&req, response, image);
        else if (image)
            self->setColorAndTriggerKVO(family, image);
    };
    auto onFailure = [weak, family, receiptID, failure](const Platform::HttpRequest &req,
                                                        const Platform::HttpResponse *response,
                                                        const Platform::Error &error) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!self->takeActiveDownload(family, receiptID))
            return;
        // A failure leaves the colour picture as it was; only the receipt is gone, so the same
        // address can be requested again.
        if (failure)
            failure(&req, response, error);
    };
    // lock_ is still held here. A callback arriving on another thread waits in takeActiveDownload
    // until the receipt is stored, and so finds its own identifier.
    art(family).receipt = downloader.downloadImage(request, receiptID, std::move(onSuccess), std::move(onFailure));
}

// A null image is allowed and clears the colour picture; only a real one is handed to the picture
// keeper.
void VDGame::setColorAndTriggerKVO(VDArtFamily family, const ImageRef &image)
{
    {
        std::lock_guard lock(lock_);
        art(family).color = image;
    }
    if (image)
        VDGameServices::current()->pictures().keep(weak_from_this().lock(), family, image);
    // Queued rather than run in place, since callers such as setImageWithRequest still hold lock_
    // at this point. Setting the view-facing pictures to null on the main queue drops the outdated
    // ones, the composed version included.
    Platform::MainQueue::async([weak = weak_from_this(), family] {
        auto self = weak.lock();
        if (!self)
            return;
        if (family == VDArtFamily::Boxshot) {
            self->setBoxshotImage(nullptr);
            self->setBoxshotImageWithBadge(nullptr);
        } else {
            self->setBadgeImage(nullptr);
            self->setBadgeImageWithBadge(nullptr);
        }
    });
}

void VDGame::cancelDownloadTask(VDArtFamily family)
{
    ImageReceipt receipt;
    {
        std::lock_guard lock(lock_);
        receipt = art(family).receipt;
    }
    if (!receipt)
        return;
    // Uses the copy taken above, as the stored receipt is about to be cleared. After that, a late
    // callback of the cancelled task finds no matching receipt and does nothing.
    VDGameServices::current()->images().cancelTask(*receipt);
    clearActiveDownload(family);
}

void VDGame::clearActiveDownload(VDArtFamily family)
{
    std::lock_guard lock(lock_);
    art(family).receipt.reset();
}

// Comparing and clearing happen under one lock, so a download can be claimed only once. If
// "image-receipt-8" is active and the answer to "image-receipt-7" arrives, this returns false and
// leaves 8 in place.
bool VDGame::takeActiveDownload(VDArtFamily family, const std::string &receiptID)
{
    // Forgotten before the caller's block runs, so the block may start the next download.
    std::lock_guard lock(lock_);
    auto &receipt = art(family).receipt;
    if (!receipt || receipt->receiptID != receiptID)
        return false;
    receipt.reset();
    return true;
}

// Compares addresses only: requests that differ in other respects count as the same download.
// False when nothing is being fetched.
bool VDGame::isActiveTaskURLEqual(VDArtFamily family, const Platform::HttpRequest &request) const
{
    std::lock_guard lock(lock_);
    const auto &receipt = art(family).receipt;
    return receipt && receipt->request.url == request.url;
}

bool VDGame::isActiveTaskURLEqualToURLRequest(const Platform::HttpRequest &request) const
{
    return isActiveTaskURLEqual(VDArtFamily::Boxshot, request);
}

bool VDGame::isActiveBadgeTaskURLEqualToURLRequest(const Platform::HttpRequest &request) const
{
    return isActiveTaskURLEqual(VDArtFamily::Badge, request);
}

// Hands the box shot to done, at once if it is held or can't be fetched, else when the running
// transfer ends. done may therefore run before this returns, and must accept null. Need::Ahead
// leaves the fetch at its place in the queue, while Need::Now moves it to the front.
void VDGame::boxshotImageWhenFetched(std::function<void(const ImageRef &)> done, Need need)
{
    if (!done)
        return;
    bool here = true;
    if (need == Need::Ahead) {
        std::lock_guard lock(lock_);
        // Started or joined where it waits: asking for the picture itself would fetch it first.
        const ArtState &state = boxshotArt_;
        const bool named = !valueForKey(nameKey(VDArtFamily::Boxshot)).isNull();
        if (named && !state.color && !state.monochrome)
            downloadColor(VDArtFamily::Boxshot, {}, {}); // the cache may answer it at once
        // A record without a store name counts as here, because its picture comes from the icon
        // and there is no transfer to wait for.
        here = !named || state.color || state.monochrome;
    }
    const ImageRef now = here ? boxshotImage() : nullptr;
    const ImageReceipt fetch = activeImageDownloadReceipt();
    // No picture and no transfer means that none is coming, for instance when the name gives no
    // valid address; done gets null instead of waiting for good.
    if (now || !fetch) {
        done(now);
        return;
    }
    // Coming into sight: at once, before the pictures of the rows shown until now.
    if (need == Need::Now)
        VDGameServices::current()->images().fetchFirst(fetch->request.url, true);
    // A waiter of the same transfer: answered after the record's own, which keeps the picture
    // (unless a view gave that one up meanwhile: then kept here).
    VDGameServices::current()->images().downloadImage(
        fetch->request, newReceiptID(),
        [weak = weak_from_this(), done](const Platform::HttpRequest &, const Platform::HttpResponse *,
                                        const ImageRef &image) {
            const auto self = weak.lock();
            if (!self) {
                done(nullptr);
                return;
            }
            if (!self->boxshotColor() && image)
                self->setColorAndTriggerKVO(VDArtFamily::Boxshot, image);
            // Asks the record instead of passing on the downloaded image, because a record that
            // isn't ready shows the grey version.
            done(self->boxshotImage());
        },
        [done](const Platform::HttpRequest &, const Platform::HttpResponse *, const Platform::Error &) {
            done(nullptr);
        });
}

// Gives up only a download still running; a picture already held stays until letGoOfPicture is
// called for it.
void VDGame::setPictureShown(VDArtFamily family, bool shown)
{
    // The fetch is given up once no view shows the picture.
    if (!VDGameServices::current()->pictures().showing(shared_from_this(), family, shown))
        cancelDownloadTask(family);
}

void VDGame::letGoOfPicture(VDArtFamily family, const ImageRef &picture)
{
    {
        std::lock_guard lock(lock_);
        ArtState &state = art(family);
        // Acts only if the record still holds this very picture. If another has taken its place,
        // that one and its grey version stay.
        if (!picture || state.color != picture)
            return;
        state.color.reset();
        // Goes together with the colour picture it was made from; left behind, internalImage would
        // keep returning it and never fetch the colour again for a record that isn't ready.
        state.monochrome.reset();
        // A picture read from the game's own icon is read again when next shown.
        if (valueForKey(nameKey(family)).isNull())
            appIconAskedFor_.clear();
    }
    VDGameArt::forgetKeptComposedImage(*this, family == VDArtFamily::Boxshot ? VDGameArt::Family::Boxshot
                                                                            : VDGameArt::Family::Badge);
}

// Drops the held pictures but not the receipt, so a badge download under way still delivers its
// result.
void VDGame::clearBadgeImages()
{
    std::lock_guard lock(lock_);
    badgeArt_.color.reset();
    badgeArt_.monochrome.reset();
}

// ---- Pictures for other views ---------------------------------------------------------

VDGame::ImageReceipt VDGame::downloadBoxshotImageForName(const std::string &name, ImageSuccess success)
{
    if (name.empty()) {
        if (success)
            success(nullptr, nullptr, VDGameArt::resources().missing);
        return nullptr;
    }
    Platform::HttpRequest request;
    request.url = VDGameArt::imageURLForName(name).value_or("");
    if (request.url.empty())
        return nullptr;
    auto &downloader = VDGameServices::current()->images();
    // A null receipt means only that there is nothing to cancel: the picture may have been
    // delivered already, as here, or the name may give no address.
    if (auto cached = downloader.imageCache().imageForURL(request.url)) {
        if (success)
            success(&request, nullptr, cached);
        return nullptr;
    }
    // Belongs to no record: the receipt goes to the caller, who alone can cancel the download.
    // There is no failure callback, so after a failed transfer success is simply not called.
    return downloader.downloadImage(
        request, newReceiptID(),
        [success](const Platform::HttpRequest &req, const Platform::HttpResponse *response, const ImageRef &image) {
            if (success)
                success(&req, response, image);
        },
        {});
}
