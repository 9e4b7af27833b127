/*
 * Builds PNG, GIF, TGA, JPEG and lossless WebP files in memory and returns each as a byte vector.
 * PNG and GIF start from the format's own terms, raw rows or indexed rectangles, so a test can
 * choose features such as interlacing, palettes and disposal; the other three start from a Bitmap.
 * libpng and giflib hand their output to a callback that appends to the result, while the TGA is
 * put together byte by byte. The functions share no state and can be called in any order.
 */
#pragma once

// Small image files made in the test with the formats' reference
// libraries, so the program's readers are checked against files they did
// not write themselves.

#include "frameset/bitmap.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A PNG of the given form with libpng; rows[y] holds the row's bytes as
// the form stores them (before filtering). palette and trns only for
// colour type 3.
struct PngForm {
    int Width = 0, Height = 0;
    int ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int BitDepth = 8;
    bool Interlaced = false;
    std::vector<png_color> Palette;
    std::vector<png_byte> Trns;
};

// rows needs at least form.Height entries, each as long as one packed row, since libpng takes the
// height from the header and reads that many row pointers. For 19 one-bit pixels a row is 3 bytes.
inline Bytes MakePng(const PngForm& form, const std::vector<Bytes>& rows)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callbacks given, libpng reports a failure by jumping back here; the second
    // return of setjmp frees the write structures and turns the failure into an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(form.Width), png_uint_32(form.Height), form.BitDepth, form.ColorType,
                 form.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be set before png_write_info, which writes the chunks that
    // go ahead of the pixels.
    if (!form.Palette.empty())
        png_set_PLTE(png, info, form.Palette.data(), int(form.Palette.size()));
    if (!form.Trns.empty())
        png_set_tRNS(png, info, form.Trns.data(), int(form.Trns.size()), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const Bytes& r : rows)
        pointers.push_back(const_cast<png_bytep>(r.data()));
    // png_write_image does the Adam7 passes itself, so interlaced forms pass the same full rows as
    // plain ones.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// One frame of a hand-made GIF: an indexed rectangle of the screen.
struct GifFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Indexes;  // Width * Height
    int Disposal = DISPOSAL_UNSPECIFIED;
    int Transparent = NO_TRANSPARENT_COLOR;
    // Hundredths of a second, GIF's own unit: 10 is 100 ms.
    int DelayCs = 0;
    bool Interlaced = false;
};

// loops below 0 leaves out the looping extension; otherwise it is the number of repeats after the
// first play, up to 65535, with 0 meaning endless.
inline Bytes MakeGif(int width, int height, const std::vector<GifColorType>& palette, const std::vector<GifFrame>& frames,
                     int loops = -1)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out,
                                [](GifFileType* g, const GifByteType* d, int n) {
                                    auto* o = static_cast<Bytes*>(g->UserData);
                                    o->insert(o->end(), d, d + n);
                                    // giflib takes any count other than n as a failed write.
                                    return n;
                                },
                                &error);
    // The extensions below belong to GIF89a, so the version is set before the screen descriptor
    // writes the header.
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours = palette;
    // A GIF colour map holds a power of two of entries: for 5 colours size goes 2, 4, 8, and
    // resize pads the last three with black.
    int size = 2;
    while (size < int(colours.size()))
        size *= 2;
    colours.resize(size_t(size));
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    if (loops >= 0) {
        // The count goes low byte first: 300 gives 44 and 1.
        const GifByteType loop[3] = {1, GifByteType(loops & 0xFF), GifByteType(loops >> 8)};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (const GifFrame& f : frames) {
        GraphicsControlBlock gcb{f.Disposal, false, f.DelayCs, f.Transparent};
        GifByteType ext[4];
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
        // Without a map of its own the frame uses the screen's palette.
        EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlaced, nullptr);
        // Interlaced rows are stored in pass order.
        std::vector<int> order;
        if (f.Interlaced) {
            // Five rows are written in the order 0, 4, 2, 1, 3.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.Height; y += step[p])
                    order.push_back(y);
        } else {
            for (int y = 0; y < f.Height; ++y)
                order.push_back(y);
        }
        for (int y : order)
            EGifPutLine(gif, const_cast<GifPixelType*>(f.Indexes.data()) + size_t(y) * size_t(f.Width), f.Width);
    }
    // Closing writes the trailer byte into out, so it has to come before the return.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Uncompressed 32-bit TGA, rows top-down.
inline Bytes MakeTga(const Bitmap& image)
{
    Bytes out(18, 0);
    // Type 2 is uncompressed true colour. Width and height are 16-bit values, low byte first, so
    // neither may pass 65535.
    out[2] = 2;
    out[12] = uint8_t(image.Width());
    out[13] = uint8_t(image.Width() >> 8);
    out[14] = uint8_t(image.Height());
    out[15] = uint8_t(image.Height() >> 8);
    out[16] = 32;
    out[17] = 0x28;  // 8 alpha bits, top-left origin
    for (uint32_t p : image.Pixels())
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(p >> (8 * i)));  // B, G, R, A
    return out;
}

inline QImage ToQImage(const Bitmap& image)
{
    // Format_ARGB32 keeps plain, not premultiplied, alpha in 0xAARRGGBB words, so the rows copy
    // over unchanged.
    QImage q(image.Width(), image.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(q.scanLine(y), image.ScanLine(y), size_t(image.Width()) * 4);
    return q;
}

inline Bytes MakeJpeg(const Bitmap& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // JPEG has no alpha channel, so the picture goes over as RGB32. The write fails when Qt finds
    // no JPEG plugin.
    writer.setQuality(100);
    if (!writer.write(ToQImage(image).convertToFormat(QImage::Format_RGB32)))
        throw std::runtime_error("no JPEG writer");
    return Bytes(buffer.data().begin(), buffer.data().end());
}

inline Bytes MakeWebpStill(const Bitmap& image)
{
    // On a little-endian machine 0xAARRGGBB words lie in memory as B, G, R, A. The encoder's
    // default settings may change the colour of fully transparent pixels, so an exact copy is
    // certain only while alpha stays above 0. The buffer belongs to the library and goes back
    // through WebPFree after the copy.
    uint8_t* data = nullptr;
    const size_t size = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(image.Pixels().data()), image.Width(),
                                               image.Height(), image.Width() * 4, &data);
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

}  // namespace fixtures
