#pragma once
// Images of the application: resource images with their "@2x" variant, and grey copies of
// images (box shots and badges of games that are not ready).

#include "Platform/UI/ResourceImages.hpp"

#include <cstdint>
#include <functional>
#include <gdkmm/texture.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NSImageEx {

// Pixels as they lie in memory: rows of bytesPerRow bytes, samples interleaved.
struct Bitmap {
    int pixelsWide = 0;
    int pixelsHigh = 0;
    int bitsPerPixel = 0;
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> bytes;
};

// An image: a size in points and the bitmap that draws it, which may have more or fewer
// pixels than points (double-resolution and low-resolution art).
struct Image {
    std::string name;
    double width = 0;
    double height = 0;
    std::shared_ptr<const Bitmap> bitmap; // none: nothing to draw
};

// The texture's pixels (8-bit RGBA, or RGB when opaque) at the given point size.
Image imageWithTexture(const Glib::RefPtr<Gdk::Texture> &texture, double width, double height,
                       const std::string &name = {});
// A texture for showing the image; empty without a bitmap or for a depth it cannot show.
Glib::RefPtr<Gdk::Texture> textureOfImage(const Image &image);

// An image of the resources folder (name with or without extension, "png" when none),
// in a sub-folder when one is given. Missing or undecodable: an empty image and a log
// line; when the file is not in the resources folder at all, the application is damaged
// and the damaged-application alert is raised with error 900.
Platform::ResourceImage resourceImageNamed(const std::string &name, const std::string &directory = {});

// How the damaged-application alert is raised. Until the application sets it, a missing
// resource image only logs.
void setDamagedAppAlertHandler(std::function<void(int errorNumber)> handler);

// A grey copy made pixel by pixel (grey and alpha, 8 bits each) over the bitmap's own
// pixels, with the image's point size. The image itself when it is already grey (8-bit,
// one sample) or has no bitmap; nullopt for any depth other than 24 or 32 bits of 8-bit
// samples, and for a bitmap whose bytes do not cover its rows.
std::optional<Image> monochromeImageUsingSoftware(const Image &image);

// A grey copy tinted a light grey, for any depth of 8 or 16 bits per sample; an image of
// the same size without a bitmap when the pixels cannot be read.
Image monochromeImageUsingHardware(const Image &image);

} // namespace NSImageEx
