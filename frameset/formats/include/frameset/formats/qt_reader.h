#pragma once

#include "frameset/formats/image_formats.h"

// Reads a still image with Qt's reader for format ("jpeg"): the size
// is checked from the header before the pixels are decoded.
TImageSequence ReadWithQt(const uint8_t* data, size_t size, const char* format);
