#include "frameset/frame.h"

#include "frameset/frame_set.h"
#include "frameset/formats/image_formats.h"
#include "frameset/utilities.h"

std::unique_ptr<TXBitmap> TXBitmap::CreateFromFile(const QString& fileName)
{
    return std::move(CreateFramesFromFile(fileName).front());
}

std::vector<std::unique_ptr<TXBitmap>> TXBitmap::CreateFramesFromFile(const QString& fileName)
{
    TImageSequence images = ReadImageFile(fileName);
    std::vector<std::unique_ptr<TXBitmap>> frames;
    if (images.Frames.size() == 1) {
        QString name = ExtractFileName(fileName);
        name.chop(4);  // "whatever they are": x.jpeg gives "x."
        frames.push_back(CreateNamed(name));
        static_cast<Bitmap&>(*frames.back()) = std::move(images.Frames.front().Image);
        return frames;
    }
    // Three digits, more when the file has more frames than they count.
    const QString title = NameWithoutExt(fileName);
    int digits = 3;
    for (size_t n = 1000; n < images.Frames.size(); n *= 10)
        ++digits;
    for (size_t i = 0; i < images.Frames.size(); ++i) {
        frames.push_back(CreateNamed(title + "-" + ZeroPadded(int32_t(i), digits)));
        static_cast<Bitmap&>(*frames.back()) = std::move(images.Frames[i].Image);
    }
    return frames;
}

std::unique_ptr<TXBitmap> TXBitmap::CreateNamed(const QString& name)
{
    auto frame = std::make_unique<TXBitmap>();
    frame->FName = name;
    return frame;
}

TRect TXBitmap::Draw(TChild& w, bool animating, int index) const
{
    TRect source{0, 0, Width(), Height()};
    if (w.ViewMode() == 1) {
        if (w.UseBorder()) {
            const int32_t b = w.Border();
            source = TRect{b, b, Saturate(int64_t(Width()) - b), Saturate(int64_t(Height()) - b)};
        } else {
            source = w.GetCropRect();
        }
    }
    const TRect dest = animating ? source : TileRect(w, index);
    w.FImage.CopyRect(dest, *this, source);
    return dest;
}

TRect TXBitmap::TileRect(TChild& w, int index) const
{
    int64_t tw = Width();
    int64_t th = Height();
    if (w.ViewMode() == 1) {
        const TRect crop = w.GetCropRect();
        tw = crop.Width();
        th = crop.Height();
    }
    const int k = w.TilesPerRow();
    const int64_t p = index % k;
    const int64_t q = index / k;
    return TRect{Saturate(p * tw), Saturate(q * th), Saturate(p * tw + tw), Saturate(q * th + th)};
}

void TXBitmap::DrawOutline(TChild& w, const TRect& tile, const TRect& r)
{
    const int32_t L = tile.Left;
    const int32_t T = tile.Top;
    w.FImage.DrawFocusRect(TRect{Saturate(int64_t(L) + r.Left), Saturate(int64_t(T) + r.Top),
                                 Saturate(int64_t(L) + r.Right), Saturate(int64_t(T) + r.Bottom)});
}
