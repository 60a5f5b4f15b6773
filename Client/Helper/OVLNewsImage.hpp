#pragma once
// Pictures of news items and promotions come from the network: they are decoded away from the
// main thread by the bounded decoder (Platform/UI/PictureDecoder.hpp): only PNG, JPEG and a
// GIF's first frame, and one whose header announces more pixels than the cap is refused before
// any decoding starts.

#include <gdkmm/texture.h>

#include <cstdint>
#include <functional>
#include <string>

// A full-screen picture on a large display, with room to spare.
inline constexpr std::uint64_t OVLMaximumNewsImagePixels = 4096ull * 4096ull;

// Blocking, for any thread: nullptr for bytes that are no such picture or one over the cap;
// a refusal is logged under `source` (the picture's address).
Glib::RefPtr<Gdk::Texture> OVLDecodeNewsImage(const std::string &bytes,
                                              std::uint64_t maximumPixels = OVLMaximumNewsImagePixels,
                                              const std::string &source = {});

// Decodes on a worker thread and hands the outcome to done on the main thread, later.
void OVLDecodeNewsImageInBackground(std::string bytes, std::function<void(Glib::RefPtr<Gdk::Texture>)> done,
                                    std::uint64_t maximumPixels = OVLMaximumNewsImagePixels,
                                    std::string source = {});
