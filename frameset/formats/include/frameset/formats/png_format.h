#pragma once

#include "frameset/bitmap.h"

#include <cstdint>
#include <vector>

// PNG writing at a chosen libdeflate level (0 to 12; 6 is close to zlib's
// default). Every pixel opaque gives an 8-bit RGB file, otherwise 8-bit RGBA.
std::vector<uint8_t> EncodePng(const Bitmap& image, int level);

// The level the program writes at: fast, at a small cost in size.
constexpr int kPngWriteLevel = 1;
