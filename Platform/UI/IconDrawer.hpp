#pragma once
// A program's own SVG icon drawn apart: librsvg draws the whole picture at once, with no way
// to stop it and no bound of its own on time or memory, so a hostile drawing would hold the
// thread that draws it for minutes, take gigabytes or crash the program. The icon is drawn by
// orvelle-draw-icon (UI/DrawIcon/main.cpp, beside the running program in the bundle) under a
// memory limit, killed at the decoder's time bound or once it writes more than the largest
// picture, and a drawing it refused is not drawn again until its file changes
// (RefusedDrawings.hpp). Blocking; any thread but the window's.

#include "Platform/UI/PictureDecoder.hpp"

#include <filesystem>

namespace Platform::IconDrawer {

// The drawing program: orvelle-draw-icon beside the running program, unless one was set.
std::filesystem::path programPath();
// Replaces it for the rest of the process (tests and tools run outside the bundle).
void setProgramPath(const std::filesystem::path &program);

// The drawing in the file (as decodeDrawnIcon() draws it) fitted to `side` pixels square;
// nullptr when it is refused, undecodable, or the program crashed, ran out of memory, wrote
// anything but the drawing or had not finished at the time bound, and at once when the file,
// unchanged, was refused so before.
DecodedPixbuf draw(const std::filesystem::path &file, int side, const PictureLimits &limits = {});

} // namespace Platform::IconDrawer
