#pragma once

#include "frameset/formats/image_formats.h"

// The rows of the format table, one source file each.
const TImageFormat& PngFormat();
const TImageFormat& GifFormat();
const TImageFormat& JpegFormat();
const TImageFormat& WebpFormat();
const TImageFormat& TgaFormat();
const TImageFormat& BmpFormat();

// Throws EImageTooLarge when frames of width by height pass the limit.
void CheckImageSize(int64_t width, int64_t height, int64_t frames = 1);
