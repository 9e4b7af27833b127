#pragma once

#include "frameset/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Windows BMP reading and writing. Reading accepts 1/4/8/16/24/32 bits per
// pixel (colour table or bit-field masks, bottom-up or top-down rows) and
// RLE4/RLE8; anything else throws Exception("Bitmap image is not valid").
// Every size is checked against the input length before allocating.
Bitmap DecodeBmp(const uint8_t* data, size_t size);
// The same image from a file of fileSize bytes that read(offset, to, count)
// copies from (it throws when it cannot). Uncompressed 24 and 32 bit rows
// are read block by block straight into the image, so a large file is never
// held whole beside its picture; other forms are read whole.
Bitmap DecodeBmpFile(uint64_t fileSize, const std::function<void(uint64_t offset, uint8_t* to, size_t count)>& read);

// Writes 32 bits per pixel, BI_RGB, bottom-up, 40-byte header, alpha kept in
// the fourth byte. Every byte is defined.
std::vector<uint8_t> EncodeBmp(const Bitmap& image);

// The same bytes, handed to sink piece by piece (the header, then each row),
// so a large image is written without a second copy of it in memory.
// EncodedBmpSize gives their total in advance.
uint64_t EncodedBmpSize(const Bitmap& image);
void WriteBmp(const Bitmap& image, const std::function<void(const uint8_t* data, size_t size)>& sink);
