#pragma once
// A JPEG's pixels read by libjpeg itself. gdk-pixbuf's loader shows each scan of a progressive
// picture as it comes, a pass over every pixel for each one, and keeps whatever profile a
// marker announces; here every scan goes into the coefficients and the pixels are made once,
// no marker is kept, the coefficients held take no more memory than the limits allow, and the
// time bound is looked at for each row of blocks read or made. Any thread.

#include "Platform/UI/PictureDecoder.hpp"

#include <chrono>
#include <string_view>

namespace Platform {

// RGB pixels of the picture's own size, or of 1/2, 1/4 or 1/8 of it (rounded up) for a
// `reduction` of 2, 4 or 8, made by libjpeg from the coefficients without the pixels of the
// whole; nullptr when it is damaged, of a colour space other than grey, RGB, YCbCr, CMYK or
// YCCK, needs more memory than the limits allow or runs past the deadline.
DecodedPixbuf decodeJpeg(std::string_view bytes, const PictureLimits &limits,
                         std::chrono::steady_clock::time_point deadline, int reduction = 1);

} // namespace Platform
