#pragma once

#include "frameset/bitmap.h"

#include <cstdint>
#include <vector>

// PNG writing at a chosen zlib level (0 to 9). Every pixel opaque gives an
// 8-bit RGB file, otherwise 8-bit RGBA.
std::vector<uint8_t> EncodePng(const Bitmap& image, int level);

// The level the program writes at: fast, at a small cost in size.
constexpr int kPngWriteLevel = 2;
