/*
 * Recognises, reads and writes WebP through libwebp, and offers the three functions as one format
 * entry. Reading first asks the demuxer for canvas size and frame count, then decodes each
 * composed frame into a bitmap of its own. Writing feeds full-size frames to the animation encoder
 * and assembles them at the end. Both directions convert between the per-frame delays kept here
 * and the running timestamps libwebp works with.
 */
#include "frameset/formats/format_rows.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

bool SniffWebp(const uint8_t* data, size_t size)
{
    // Bytes 4 to 7 hold the RIFF length and are not compared.
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

// Still and animated files alike: the animation decoder composes every
// frame on the canvas as a viewer shows it.
TImageSequence ReadWebp(const uint8_t* data, size_t size)
{
    // Only points at the caller's bytes, which the demuxer and the decoder below both read in
    // place.
    const WebPData input{data, size};
    {
        // The demuxer reads the headers only, so the size is checked
        // before any pixel is allocated.
        std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&input), WebPDemuxDelete);
        if (!demux)
            throw EInvalidImage();
        const int64_t w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
        const int64_t h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
        const int64_t frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
        if (w <= 0 || h <= 0 || frames <= 0)
            throw EInvalidImage();
        CheckImageSize(w, h, frames);
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw EInvalidImage();
    options.color_mode = MODE_BGRA;  // little-endian 0xAARRGGBB, not premultiplied
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(WebPAnimDecoderNew(&input, &options),
                                                                               WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        throw EInvalidImage();
    TImageSequence result;
    // In WebP a loop count of 0 means endless; a file with a single frame gets one play whatever
    // it stores.
    result.Plays = int(info.loop_count);
    if (info.frame_count <= 1)
        result.Plays = 1;
    const int w = int(info.canvas_width), h = int(info.canvas_height);
    int before = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        // The decoder owns this buffer and reuses it for the next frame, so the rows are copied
        // out before the loop goes on.
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp))
            throw EInvalidImage();
        static_assert(std::endian::native == std::endian::little, "BGRA bytes are 0xAARRGGBB words");
        Bitmap frame = Bitmap::FromRows(w, h, [&](int y, uint32_t* row) {
            std::memcpy(row, pixels + size_t(y) * size_t(w) * 4, size_t(w) * 4);
        });
        // The decoder reports when a frame ends, counted from the start of the animation. End
        // times of 100 and 250 therefore give delays of 100 and 150 ms.
        result.Frames.push_back(TImageFrame{std::move(frame), timestamp - before});
        before = timestamp;
    }
    if (result.Frames.empty())
        throw EInvalidImage();
    return result;
}

// Lossless, so a sprite comes back with exactly its pixels, alpha included
// (and the colour under transparent pixels).
std::vector<uint8_t> WriteWebp(const TImageSequence& images)
{
    // Needs at least one frame. The first one sets the canvas, and a later frame of another size
    // makes the write fail.
    const Bitmap& first = images.Frames.front().Image;
    const int w = first.Width(), h = first.Height();
    if (w <= 0 || h <= 0 || w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION)
        throw Exception(QString("A WebP frame must be 1 to %1 pixels wide and high").arg(WEBP_MAX_DIMENSION));
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        throw Exception("Stream write error");
    options.anim_params.loop_count = images.Plays;
    options.anim_params.bgcolor = 0x00000000u;
    config.lossless = 1;
    // Without this the encoder may change the colour of fully transparent pixels, even in lossless
    // mode.
    config.exact = 1;
    config.quality = 50;  // effort: a fair size at a fraction of the slowest
    config.method = 2;
    std::unique_ptr<WebPAnimEncoder, decltype(&WebPAnimEncoderDelete)> encoder(WebPAnimEncoderNew(w, h, &options),
                                                                               WebPAnimEncoderDelete);
    if (!encoder)
        throw std::bad_alloc();
    int timestamp = 0;
    for (const TImageFrame& frame : images.Frames) {
        if (frame.Image.Width() != w || frame.Image.Height() != h)
            throw Exception("Stream write error");
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
            throw Exception("Stream write error");
        picture.use_argb = 1;
        picture.width = w;
        picture.height = h;
        if (!WebPPictureAlloc(&picture))
            throw std::bad_alloc();
        // Copied row by row because argb_stride, counted in pixels, may be larger than the width.
        for (int y = 0; y < h; ++y)
            std::memcpy(picture.argb + size_t(y) * size_t(picture.argb_stride), frame.Image.ScanLine(y), size_t(w) * 4);
        const bool ok = WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config);
        // Freed before the result is looked at, so a failed add does not leak the picture.
        WebPPictureFree(&picture);
        if (!ok)
            throw Exception("Stream write error");
        // The encoder takes start times, and at least 1 ms per frame keeps them rising. Delays of
        // 100, 0 and 50 start frames at 0, 100 and 101 and end the animation at 151.
        timestamp += std::max(frame.DelayMs, 1);
    }
    WebPData out;
    WebPDataInit(&out);
    // The null frame marks the end; its timestamp gives the last frame its duration.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) || !WebPAnimEncoderAssemble(encoder.get(), &out))
        throw Exception("Stream write error");
    // The assembled file lies in libwebp's own memory, so it is copied before that is released.
    std::vector<uint8_t> bytes(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    return bytes;
}

} // namespace

const TImageFormat& WebpFormat()
{
    static const TImageFormat f{"WebP", "WebP images (*.webp)", {".webp"}, SniffWebp, ReadWebp, WriteWebp, true};
    return f;
}
