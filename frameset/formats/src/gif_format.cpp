/*
 * Reads and writes GIF files, animated ones included, with giflib, and supplies the GIF row of the
 * format table. Reading walks the file twice: CountFrames first counts the frames so that the size
 * limit can be checked, then ReadGif decodes them onto one canvas and copies it out after each
 * frame. Writing turns each frame into palette indexes, exactly through ExactPalette or, with too
 * many colours, through Quantised, and sends the file into a vector. giflib reaches the bytes on
 * both ways through callbacks and its UserData pointer.
 */
#include "frameset/formats/format_rows.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

// libimagequant runs OpenMP teams whose threads spin while they wait: on a
// busy machine that makes a small frame take seconds instead of
// milliseconds. One thread does a frame quickly enough.
extern "C" void omp_set_num_threads(int count);

namespace {

bool SniffGif(const uint8_t* data, size_t size)
{
    // The size is tested first, so shorter input is never read past its end.
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

// ---------------------------------------------------------------- reading

struct Source {
    // Not owned; the bytes must outlive the Source. At never passes Size, which keeps the
    // subtraction in ReadFromSource from wrapping.
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
};

int ReadFromSource(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* s = static_cast<Source*>(gif->UserData);
    // Near the end this gives fewer bytes than asked for, and then 0; giflib takes a short read as
    // an error.
    const size_t n = std::min(size_t(std::max(count, 0)), s->Size - s->At);
    std::memcpy(buffer, s->Data + s->At, n);
    s->At += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

constexpr uint32_t Transparent = 0x00000000u;

std::unique_ptr<GifFileType, GifCloser> Open(Source& source)
{
    int error = 0;
    // giflib keeps the address of source, so it must neither move nor go before the handle.
    // Callers declare it first, so it is destroyed last. DGifOpen already reads the header and the
    // screen size.
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadFromSource, &error));
    if (!gif)
        throw EInvalidImage();
    return gif;
}

// Frames the file declares, counted without decoding any, so the limit on
// all frames together holds before the first is allocated. Counting stops
// at the first fault; the decoding finds it again.
int64_t CountFrames(const uint8_t* data, size_t size)
{
    // A source and handle of its own: the reading position of ReadGif is not touched.
    Source source{data, size};
    auto gif = Open(source);
    int64_t frames = 0;
    for (GifRecordType record; DGifGetRecordType(gif.get(), &record) != GIF_ERROR;) {
        GifByteType* block = nullptr;
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                break;
            GifFreeSavedImages(gif.get());
            // After the free, giflib allocates room for one description and stores the next at
            // index ImageCount. Without the reset the second frame would be written past that
            // room.
            gif->ImageCount = 0;
            int codeSize = 0;
            if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR)
                break;
            // Steps over the compressed blocks without unpacking them; a null block marks the end
            // of the picture. A frame cut off here is not counted.
            while (block)
                if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR)
                    return frames;
            ++frames;
        } else if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                break;
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return frames;
        } else {
            break;
        }
        // One frame over is enough to know; the rest of a huge file need not be walked.
        if (frames > kMaxImageFrames)
            break;
    }
    return frames;
}

// Frames are composed on a canvas of the logical screen, as a viewer shows
// them: each frame's disposal says what the next one starts from.
TImageSequence ReadGif(const uint8_t* data, size_t size)
{
    Source source{data, size};
    auto gif = Open(source);
    const int64_t sw = gif->SWidth, sh = gif->SHeight;
    if (sw <= 0 || sh <= 0)
        throw EInvalidImage();
    // At least 1, so that the canvas is still checked when no whole frame was counted.
    CheckImageSize(sw, sh, std::max<int64_t>(CountFrames(data, size), 1));

    TImageSequence result;
    // A file without a loop block plays once.
    result.Plays = 1;
    std::vector<uint32_t> canvas(size_t(sw * sh), Transparent);
    std::vector<uint32_t> previous;
    // Holds for the next picture only; it is filled by a graphics control extension and reset
    // after each frame.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            // Many files end without their trailer; what came before counts.
            if (!result.Frames.empty())
                break;
            throw EInvalidImage();
        }
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                throw EInvalidImage();
            bool netscape = false;
            // block[0] is the length of the block and its data starts at block[1].
            if (block && code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4)
                DGifExtensionToGCB(block[0], block + 1, &gcb);
            if (block && code == APPLICATION_EXT_FUNC_CODE && block[0] == 11 &&
                (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0))
                netscape = true;
            // Runs to the last block even when nothing in it is of use, since the next record
            // starts after it.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    throw EInvalidImage();
                if (netscape && block && block[0] >= 3 && block[1] == 1) {
                    // The count is little-endian: the bytes 3, 0 mean three repeats, so Plays
                    // becomes 4. Zero repeats stands for playing for ever.
                    const int loops = block[2] | block[3] << 8;
                    result.Plays = loops == 0 ? 0 : loops + 1;  // repeats after the first play
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            throw EInvalidImage();

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            throw EInvalidImage();
        const GifImageDesc& desc = gif->Image;
        CheckImageSize(sw, sh, int64_t(result.Frames.size()) + 1);
        if (desc.Width <= 0 || desc.Height <= 0)
            throw EInvalidImage();
        // A frame may be larger than the screen, and the line buffer below takes its width.
        CheckImageSize(desc.Width, desc.Height);
        // The frame's own palette goes before the shared one. Both belong to the handle itself,
        // not to the saved copies, so map stays valid after the free below.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map)
            throw EInvalidImage();
        // The library keeps a copy of every frame's description; we need
        // none, and thousands of them would add up.
        GifFreeSavedImages(gif.get());
        // Goes with the free, for the reason given in CountFrames.
        gif->ImageCount = 0;

        // Taken before anything is drawn, since this is what the next frame starts from.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            previous = canvas;
        std::vector<GifPixelType> line(size_t(desc.Width));
        auto drawRow = [&](int row) {
            const int64_t y = int64_t(desc.Top) + row;
            // Rows off the canvas are still read by readRow, as the decoder must pass them to
            // reach the next ones; they are just not drawn.
            if (y < 0 || y >= sh)
                return;
            uint32_t* out = canvas.data() + size_t(y * sw);
            for (int i = 0; i < desc.Width; ++i) {
                const int64_t x = int64_t(desc.Left) + i;
                const int index = line[size_t(i)];
                // Skipped pixels keep what the canvas already shows. That is how a transparent
                // index lets earlier frames through, and an index beyond the palette is treated
                // the same way.
                if (x >= sw || index == gcb.TransparentColor || index >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[index];
                out[x] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
            }
        };
        auto readRow = [&](int row) {
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                throw EInvalidImage();
            drawRow(row);
        };
        if (desc.Interlace) {
            // Rows are stored in four passes. With a height of 10 they come as 0, 8, then 4, then
            // 2, 6, then 1, 3, 5, 7, 9.
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = start[pass]; row < desc.Height; row += step[pass])
                    readRow(row);
        } else {
            for (int row = 0; row < desc.Height; ++row)
                readRow(row);
        }

        // The frame gets a copy of the whole canvas, so later drawing does not change it.
        Bitmap frame = Bitmap::FromRows(int(sw), int(sh), [&](int y, uint32_t* out) {
            std::memcpy(out, canvas.data() + size_t(y) * size_t(sw), size_t(sw) * 4);
        });
        // The file counts in hundredths of a second: 10 becomes 100 ms.
        result.Frames.push_back(TImageFrame{std::move(frame), gcb.DelayTime * 10});

        // Disposal comes after the copy: it changes only what the next frame starts from. The
        // loops are clipped to the canvas, as the frame may reach beyond it.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            // Viewers clear to transparent rather than to the background colour.
            for (int64_t y = std::max<int64_t>(desc.Top, 0); y < std::min<int64_t>(int64_t(desc.Top) + desc.Height, sh); ++y)
                for (int64_t x = std::max<int64_t>(desc.Left, 0); x < std::min<int64_t>(int64_t(desc.Left) + desc.Width, sw); ++x)
                    canvas[size_t(y * sw + x)] = Transparent;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            // Puts the picture from before this frame back without copying pixels; what lands in
            // previous is overwritten before its next use.
            canvas.swap(previous);
        }
        gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    // The trailer came before any picture.
    if (result.Frames.empty())
        throw EInvalidImage();
    return result;
}

// ---------------------------------------------------------------- writing

int WriteToVector(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    // giflib compares this with the count it asked for; anything less would be a write error.
    return count;
}

// A frame as palette indexes: an exact palette when it has at most 256
// colours, else one chosen by libimagequant with dithering. Pixels less
// than half opaque become the transparent index; alpha is otherwise 1 bit.
struct Indexed {
    std::vector<GifColorType> Palette;
    // One index into Palette for each pixel, row after row without padding.
    std::vector<uint8_t> Pixels;
    int TransparentIndex = NO_TRANSPARENT_COLOR;
};

// 0x7F123456 becomes 0 and 0x80123456 becomes 0xFF123456. All see-through pixels thus share one
// value and take up a single palette entry.
uint32_t Normalised(uint32_t p) { return (p >> 24) < 128 ? Transparent : (p | 0xFF000000u); }

bool ExactPalette(const Bitmap& image, Indexed& out)
{
    std::unordered_map<uint32_t, uint8_t> index;
    out.Pixels.resize(image.Pixels().size());
    size_t i = 0;
    for (uint32_t p : image.Pixels()) {
        p = Normalised(p);
        auto it = index.find(p);
        if (it == index.end()) {
            // Tested before a colour is added, so an index never passes 255 and fits a byte. On
            // false, out is left half filled and the caller has to start afresh.
            if (index.size() == 256)
                return false;
            const uint8_t n = uint8_t(index.size());
            it = index.emplace(p, n).first;
            out.Palette.push_back(GifColorType{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
            if (p == Transparent)
                out.TransparentIndex = n;
        }
        out.Pixels[i++] = it->second;
    }
    return true;
}

struct LiqFree {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

void Quantised(const Bitmap& image, Indexed& out)
{
    const size_t count = image.Pixels().size();
    // libimagequant works on this buffer without copying it, so it is declared before img and
    // outlives it.
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = Normalised(image.Pixels()[i]);
        rgba[4 * i] = uint8_t(p >> 16);
        rgba[4 * i + 1] = uint8_t(p >> 8);
        rgba[4 * i + 2] = uint8_t(p);
        rgba[4 * i + 3] = uint8_t(p >> 24);
    }
    omp_set_num_threads(1);
    std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
    if (!attr)
        throw std::bad_alloc();
    liq_set_speed(attr.get(), 4);
    std::unique_ptr<liq_image, LiqFree> img(liq_image_create_rgba(attr.get(), rgba.data(), image.Width(), image.Height(), 0));
    liq_result* raw = nullptr;
    if (!img || liq_image_quantize(img.get(), attr.get(), &raw) != LIQ_OK)
        throw Exception("Cannot reduce the colours of a frame");
    std::unique_ptr<liq_result, LiqFree> result(raw);
    liq_set_dithering_level(result.get(), 0.0f);
    out.Pixels.resize(count);
    if (liq_write_remapped_image(result.get(), img.get(), out.Pixels.data(), count) != LIQ_OK)
        throw Exception("Cannot reduce the colours of a frame");
    // Fetched after the remapping, which may still adjust the colours. It belongs to result and
    // lives no longer.
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        out.Palette.push_back(GifColorType{c.r, c.g, c.b});
        if (c.a < 128 && out.TransparentIndex == NO_TRANSPARENT_COLOR)
            out.TransparentIndex = int(i);
    }
    // Every less-than-half-opaque entry stands for the one transparent index.
    std::vector<uint8_t> remap(palette->count);
    // With see-through entries 3 and 7, index 7 becomes 3 and the others stay. TransparentIndex is
    // set whenever such an entry exists, so the cast never sees the "none" value.
    for (unsigned i = 0; i < palette->count; ++i)
        remap[i] = palette->entries[i].a < 128 ? uint8_t(out.TransparentIndex) : uint8_t(i);
    for (uint8_t& p : out.Pixels)
        p = remap[p];
}

int Hundredths(int ms)
{
    // Nearest hundredth; viewers play 0 and 1 as a slow default, so 2 is
    // the shortest that plays as written.
    const int cs = (std::max(ms, 0) + 5) / 10;
    // 33 ms gives 3, while 14 ms gives 1 and is raised to 2. The upper end is what the 16-bit
    // field holds.
    return std::clamp(cs, 2, 65535);
}

std::vector<uint8_t> WriteGif(const TImageSequence& images)
{
    // Needs at least one frame. The first one sets the screen size, and the others must match it.
    const Bitmap& first = images.Frames.front().Image;
    const int w = first.Width(), h = first.Height();
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
        throw Exception("A GIF frame must be 1 to 65535 pixels wide and high");
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, WriteToVector, &error);
    if (!gif)
        throw std::bad_alloc();
    // gif is a bare pointer, so it has to be closed before the exception leaves. This never
    // returns, which the checks below count on.
    auto fail = [&]() -> void {
        int e = 0;
        EGifCloseFile(gif, &e);
        throw Exception("Stream write error");
    };
    EGifSetGifVersion(gif, true);
    // No shared palette: each frame brings its own.
    if (EGifPutScreenDesc(gif, w, h, 8, 0, nullptr) == GIF_ERROR)
        fail();
    if (images.Plays != 1) {
        // The reverse of ReadGif: Plays 301 means 300 repeats, stored as the bytes 44 and 1. For
        // Plays 1 the block is left out, which reads back as 1.
        const int repeats = images.Plays == 0 ? 0 : std::min(images.Plays - 1, 65535);
        const GifByteType loop[3] = {1, GifByteType(repeats & 0xFF), GifByteType(repeats >> 8)};
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR || EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif) == GIF_ERROR)
            fail();
    }
    for (const TImageFrame& frame : images.Frames) {
        if (frame.Image.Width() != w || frame.Image.Height() != h)
            fail();
        Indexed indexed;
        if (!ExactPalette(frame.Image, indexed)) {
            // Drops the entries ExactPalette left behind, since Quantised appends to the palette.
            indexed = Indexed{};
            Quantised(frame.Image, indexed);
        }
        // giflib accepts only palette sizes that are powers of two: 5 colours become 8. The black
        // entries added below are used by no pixel.
        int colours = 2;
        while (colours < int(indexed.Palette.size()))
            colours *= 2;
        indexed.Palette.resize(size_t(colours), GifColorType{0, 0, 0});
        // Every frame covers the whole screen; restoring to the background
        // keeps transparent pixels from showing the frame before.
        GraphicsControlBlock gcb{DISPOSE_BACKGROUND, false, Hundredths(frame.DelayMs), indexed.TransparentIndex};
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        // Has to stand before the image it describes.
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_ERROR)
            fail();
        ColorMapObject* map = GifMakeMapObject(colours, indexed.Palette.data());
        if (!map)
            fail();
        const bool ok = EGifPutImageDesc(gif, 0, 0, w, h, false, map) != GIF_ERROR;
        // giflib made its own copy, so ours goes before the result is looked at and is freed on
        // failure too.
        GifFreeMapObject(map);
        if (!ok)
            fail();
        for (int y = 0; y < h; ++y)
            if (EGifPutLine(gif, indexed.Pixels.data() + size_t(y) * size_t(w), w) == GIF_ERROR)
                fail();
    }
    // Closing writes the trailer, so bytes is complete only after this. The handle is gone even on
    // an error, so fail, which would close it again, is not used.
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        throw Exception("Stream write error");
    return bytes;
}

} // namespace

const TImageFormat& GifFormat()
{
    // The true marks a format whose writer keeps all frames.
    static const TImageFormat f{"GIF", "GIF images (*.gif)", {".gif"}, SniffGif, ReadGif, WriteGif, true};
    return f;
}
