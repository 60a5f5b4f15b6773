#pragma once
// A GIF's first frame, decoded once as its codes are read where they lie. gdk-pixbuf's loader
// decodes the whole frame again after every piece it is given and moves what is left of a piece
// after each of its blocks; here each code is read once and the time bound is looked at after
// every row of the frame and every few thousand codes. Any thread.

#include "Platform/UI/PictureDecoder.hpp"

#include <chrono>

namespace Platform {

// The frame drawn onto a transparent picture of the GIF's logical screen, RGBA, as gdk-pixbuf
// draws a GIF's first frame: at its place, cut to the screen, its transparent colour left out,
// what its codes never reach transparent. nullptr when the header's bytes hold no
// colours for the frame or codes of an impossible size, or the deadline passes.
DecodedPixbuf decodeGifFrame(const PictureHeader &header, std::chrono::steady_clock::time_point deadline);

} // namespace Platform
