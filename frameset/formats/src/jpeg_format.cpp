#include "frameset/formats/format_rows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

bool SniffJpeg(const uint8_t* data, size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the setjmp in Guarded. The functions run there
// hold no C++ object with a destructor, so the jump skips nothing that
// would need one. Warnings (corrupt or cut data) are not printed.
struct TJpegError {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
};

void JumpOut(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<TJpegError*>(cinfo->err)->Jump, 1);
}

void Silent(j_common_ptr) {}

// Each scan of a progressive file is a pass over the whole picture, and a
// few bytes make one: a small hostile file could keep the decoder busy for
// minutes. Real files have a dozen or so; libjpeg-turbo's own limit is 500.
constexpr int kMaxScans = 500;

void LimitScans(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        cinfo->err->error_exit(cinfo);
}

// Where each decoded pixel goes: source pixel (x, y) lands at
// Origin + x * StepX + y * StepY of the output, which is the picture turned
// upright as its Exif orientation says.
struct TPlacement {
    int OutWidth = 0, OutHeight = 0;
    ptrdiff_t Origin = 0, StepX = 1, StepY = 0;
};

TPlacement PlacementFor(int orientation, int w, int h)
{
    const ptrdiff_t W = w, H = h;
    switch (orientation) {
    case 2: return {w, h, W - 1, -1, W};                // mirrored
    case 3: return {w, h, (H - 1) * W + W - 1, -1, -W};  // turned half round
    case 4: return {w, h, (H - 1) * W, 1, -W};           // flipped
    case 5: return {h, w, 0, H, 1};                      // transposed
    case 6: return {h, w, H - 1, H, -1};                 // turned a quarter clockwise
    case 7: return {h, w, (W - 1) * H + H - 1, -H, -1};  // transversed
    case 8: return {h, w, (W - 1) * H, -H, 1};           // turned a quarter anticlockwise
    default: return {w, h, 0, 1, W};
    }
}

// The orientation (1 to 8) of an APP1 Exif segment's first directory, or 0.
int ExifOrientation(const uint8_t* p, size_t n)
{
    if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0)
        return 0;
    p += 6;
    n -= 6;
    const bool big = p[0] == 'M' && p[1] == 'M';
    if (!big && !(p[0] == 'I' && p[1] == 'I'))
        return 0;
    auto u16 = [&](size_t at) { return big ? uint32_t(p[at] << 8 | p[at + 1]) : uint32_t(p[at + 1] << 8 | p[at]); };
    auto u32 = [&](size_t at) { return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at)); };
    if (u16(2) != 42)
        return 0;
    const size_t ifd = u32(4);
    if (ifd > n || n - ifd < 2)
        return 0;
    const size_t entries = u16(ifd);
    for (size_t i = 0; i < entries; ++i) {
        const size_t e = ifd + 2 + i * 12;
        if (e > n || n - e < 12)
            return 0;
        if (u16(e) == 0x0112) {
            // A SHORT, its value in the entry itself.
            const uint32_t v = u16(e + 2) == 3 && u32(e + 4) >= 1 ? u16(e + 8) : 0;
            return v >= 1 && v <= 8 ? int(v) : 0;
        }
    }
    return 0;
}

// Creates the decompressor, reads the header and the segments the
// orientation comes from. False when libjpeg refuses the data.
bool ReadHeader(jpeg_decompress_struct* cinfo, TJpegError* err, jpeg_progress_mgr* progress, const uint8_t* data,
                size_t size)
{
    if (setjmp(err->Jump))
        return false;
    jpeg_create_decompress(cinfo);
    // Creating clears the structure: the monitor is set after it.
    cinfo->progress = progress;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    return jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK;
}

// CMYK files store the inks inverted, as Adobe's programs write them (with
// or without their segment): white is 255 in every channel.
void CmykToArgb(uint32_t* row, int width)
{
    const uint8_t* in = reinterpret_cast<const uint8_t*>(row);
    for (int x = 0; x < width; ++x, in += 4) {
        const uint32_t k = in[3];
        row[x] = 0xFF000000u | (in[0] * k / 255) << 16 | (in[1] * k / 255) << 8 | (in[2] * k / 255);
    }
}

// Decodes every row into out (OutWidth by OutHeight pixels) as place
// says. band holds kBand source rows for the turned orientations. False
// when libjpeg fails on the way; a cut or corrupt scan only warns, and the
// rows it lacks come out as libjpeg fills them.
constexpr int kBand = 8;

bool DecodeRows(jpeg_decompress_struct* cinfo, TJpegError* err, uint32_t* out, const TPlacement* place, uint32_t* band)
{
    if (setjmp(err->Jump))
        return false;
    const bool cmyk = cinfo->num_components == 4;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    if (!jpeg_start_decompress(cinfo))
        return false;
    const int w = int(cinfo->output_width);
    const int h = int(cinfo->output_height);
    const bool turned = place->StepX != 1 && place->StepX != -1;
    if ((turned ? h : w) != place->OutWidth || (turned ? w : h) != place->OutHeight || cinfo->output_components != 4)
        return false;
    if (!turned) {
        // Rows stay rows: decode straight into the row they end in.
        while (int(cinfo->output_scanline) < h) {
            const int y = int(cinfo->output_scanline);
            uint32_t* row = out + place->Origin + y * place->StepY - (place->StepX < 0 ? w - 1 : 0);
            JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row)};
            if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
                return false;
            if (cmyk)
                CmykToArgb(row, w);
            if (place->StepX < 0)
                std::reverse(row, row + w);
        }
    } else {
        // Rows become columns: a band of rows at a time, so that each
        // column's pixels of the band are written side by side.
        while (int(cinfo->output_scanline) < h) {
            const int y0 = int(cinfo->output_scanline);
            const int count = std::min(kBand, h - y0);
            JSAMPROW rows[kBand];
            for (int i = 0; i < count; ++i)
                rows[i] = reinterpret_cast<JSAMPROW>(band + ptrdiff_t(i) * w);
            int got = 0;
            while (got < count) {
                const int n = int(jpeg_read_scanlines(cinfo, rows + got, JDIMENSION(count - got)));
                if (n <= 0)
                    return false;
                got += n;
            }
            for (int i = 0; cmyk && i < count; ++i)
                CmykToArgb(band + ptrdiff_t(i) * w, w);
            for (int x = 0; x < w; ++x) {
                uint32_t* to = out + place->Origin + x * place->StepX + y0 * place->StepY;
                for (int i = 0; i < count; ++i, to += place->StepY)
                    *to = band[ptrdiff_t(i) * w + x];
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// Frees libjpeg's memory on every way out of ReadJpeg, thrown ones too.
struct TDecompressor {
    jpeg_decompress_struct Info;
    TJpegError Err;
    jpeg_progress_mgr Progress;
    TDecompressor()
    {
        std::memset(&Info, 0, sizeof Info);
        std::memset(&Progress, 0, sizeof Progress);
        Progress.progress_monitor = LimitScans;
        Info.err = jpeg_std_error(&Err.Mgr);
        Err.Mgr.error_exit = JumpOut;
        Err.Mgr.output_message = Silent;
    }
    // Safe on a structure libjpeg never finished creating: it frees what
    // its memory manager holds, if anything.
    ~TDecompressor() { jpeg_destroy_decompress(&Info); }
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;
};

TImageSequence ReadJpeg(const uint8_t* data, size_t size)
{
    TDecompressor d;
    if (!ReadHeader(&d.Info, &d.Err, &d.Progress, data, size))
        throw EInvalidImage();
    const int w = int(d.Info.image_width);
    const int h = int(d.Info.image_height);
    if (w <= 0 || h <= 0)
        throw EInvalidImage();
    const int components = d.Info.num_components;
    const J_COLOR_SPACE space = d.Info.jpeg_color_space;
    const bool known = (components == 1 && space == JCS_GRAYSCALE) ||
                       (components == 3 && (space == JCS_YCbCr || space == JCS_RGB)) ||
                       (components == 4 && (space == JCS_CMYK || space == JCS_YCCK));
    if (!known)
        throw EInvalidImage();
    CheckImageSize(w, h);

    int orientation = 0;
    for (jpeg_saved_marker_ptr m = d.Info.marker_list; m && !orientation; m = m->next)
        if (m->marker == JPEG_APP0 + 1)
            orientation = ExifOrientation(m->data, m->data_length);
    const TPlacement place = PlacementFor(orientation, w, h);

    Bitmap image;
    image.SetSizeUninitialized(place.OutWidth, place.OutHeight);
    std::vector<uint32_t> band(place.StepX == 1 || place.StepX == -1 ? 0 : size_t(w) * kBand);
    // ScanLine(0) is the start of all pixels, row after row.
    if (!DecodeRows(&d.Info, &d.Err, image.ScanLine(0), &place, band.data()))
        throw EInvalidImage();
    return Still(std::move(image));
}

} // namespace

const TImageFormat& JpegFormat()
{
    static const TImageFormat f{"JPEG", "JPEG images (*.jpg *.jpeg)", {".jpg", ".jpeg"}, SniffJpeg, ReadJpeg, nullptr, false};
    return f;
}
