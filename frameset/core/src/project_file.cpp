#include "frameset/project_file.h"

#include "frame_set_command.h"

#include "frameset/atomic_file.h"
#include "frameset/bmp_codec.h"
#include "frameset/frame_set.h"
#include "frameset/exception.h"
#include "frameset/memory_meter.h"
#include "frameset/parallel.h"
#include "frameset/utilities.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

const uint8_t kVersion[6] = {0x82, 0, 0, 0, 0, 0};  // 2.0 as a 6-byte real

// The record's lengths are 32-bit, so a project never comes near this;
// a larger file is read no further. A pipe or device has no size to check
// first, and gets a smaller limit.
constexpr qint64 MaxFileBytes = qint64(1) << 31;
constexpr qint64 MaxSequentialBytes = qint64(256) << 20;

// ------------------------------------------------------------ names

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeCp1252(const uint8_t* data, size_t size)
{
    QString text(qsizetype(size), Qt::Uninitialized);
    QChar* out = text.data();
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        out[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

// A line of names text: UTF-8 when the whole text is, else Windows-1252.
QString DecodeNameLine(const uint8_t* data, size_t size, bool utf8)
{
    MemoryMeter::Request(sizeof(QString) + uint64_t(size) * sizeof(QChar));
    if (!utf8)
        return DecodeCp1252(data, size);
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// ------------------------------------------------------------ checks

[[noreturn]] void Damaged(const QString& message) { throw Exception(message); }

// Size of the tiled view of the file's frames; FrameCount > 0.
void CheckLayout(const TProjectFile& f, int64_t* width, int64_t* height)
{
    const int64_t n = f.FrameCount;
    const int64_t k = f.NoInRow;
    const int64_t w = int64_t(f.FrameWidth) * std::min(n, k);
    const int64_t h = int64_t(f.FrameHeight) * ((n - 1) / k + 1);
    if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels)
        Damaged(QString("A view of %1 by %2 pixels is too large").arg(w).arg(h));
    *width = w;
    *height = h;
}

void CheckHeader(const TProjectFile& f)
{
    if (f.FrameCount < 0 || f.FrameCount > MaxProjectFrames)
        Damaged(QString("Invalid number of frames (%1)").arg(f.FrameCount));
    if (f.NoInRow < 1)
        Damaged(QString("Invalid number of frames per row (%1)").arg(f.NoInRow));
    const bool sizeValid = (f.FrameCount > 0 ? f.FrameWidth > 0 && f.FrameHeight > 0
                                             : f.FrameWidth >= 0 && f.FrameHeight >= 0) &&
                           f.FrameWidth <= kMaxImagePixels && f.FrameHeight <= kMaxImagePixels;
    if (!sizeValid)
        Damaged(QString("Invalid frame size (%1 by %2)").arg(f.FrameWidth).arg(f.FrameHeight));
    // No pixel count comes near these; within them the crop arithmetic
    // (frame size minus twice the border, tile plus rectangle) stays
    // within 32 bits.
    for (int32_t v : {f.Border, f.CropX, f.CropY, f.CropWidth, f.CropHeight}) {
        if (v < -kMaxImagePixels || v > kMaxImagePixels)
            Damaged("Invalid crop settings");
    }
    if (f.FrameCount > 0) {
        int64_t w = 0, h = 0;
        CheckLayout(f, &w, &h);
    }
}

void CheckImage(const TProjectFile& f)
{
    if (f.FrameCount == 0)
        return;
    int64_t w = 0, h = 0;
    CheckLayout(f, &w, &h);
    const Bitmap& image = f.Record.Picture;
    if (!f.Record.HasPicture || image.Width() < w || image.Height() < h)
        Damaged(QString("The stored image of %1 by %2 pixels cannot hold %3 frames of %4 by %5")
                    .arg(f.Record.HasPicture ? image.Width() : 0)
                    .arg(f.Record.HasPicture ? image.Height() : 0)
                    .arg(f.FrameCount)
                    .arg(f.FrameWidth)
                    .arg(f.FrameHeight));
}

// ------------------------------------------------------------ writing

void Write(QIODevice& out, const char* data, size_t size)
{
    if (size == 0)
        return;
    if (out.write(data, qint64(size)) != qint64(size))
        throw Exception("Stream write error");
}

QByteArray ReadWholeFile(QFile& file)
{
    if (!file.isSequential()) {
        const qint64 size = file.size();
        if (size > MaxFileBytes)
            throw Exception(QString("%1 is too large for a project file").arg(file.fileName()));
        MemoryMeter::Request(uint64_t(size));
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        qint64 done = 0;
        while (done < size) {
            const qint64 got = file.read(bytes.data() + done, size - done);
            if (got <= 0)
                break;
            done += got;
        }
        if (done != size)
            throw Exception("Stream read error");
        return bytes;
    }
    QByteArray bytes = file.read(MaxSequentialBytes + 1);
    MemoryMeter::Request(uint64_t(bytes.size()));
    if (bytes.size() > MaxSequentialBytes)
        throw Exception(QString("%1 is too large for a project file").arg(file.fileName()));
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------- names

QByteArray EncodeNameLines(const QStringList& names)
{
    QByteArray out;
    for (QString name : names) {
        // A name may come from a file name holding a line break; written
        // as is it would shift every later name by a line.
        for (QChar& c : name) {
            if (c == u'\r' || c == u'\n' || c == QChar(0))
                c = u' ';
        }
        out.append(name.toUtf8());
        out.append("\r\n", 2);
    }
    return out;
}

QStringList DecodeNameLines(const uint8_t* data, size_t size, qsizetype maxLines)
{
    const void* zero = size ? std::memchr(data, 0, size) : nullptr;
    if (zero)
        size = size_t(static_cast<const uint8_t*>(zero) - data);
    // The encoding is the whole text's, but only the lines kept are decoded:
    // a file may hold far more lines than frames.
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool utf8 = text.isValidUtf8();
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    if (utf8 && text.startsWith("\xEF\xBB\xBF"))
        p += 3;  // a byte order mark is no part of the first name
    QStringList lines;
    // Equal lines share one string: an imported set's names repeat every
    // thousand frames, and its frames and rows then hold each name once.
    // Each line's bytes give one past the index of the first line alike.
    QHash<QByteArrayView, qsizetype> first;
    while (p < end && lines.size() < maxLines) {
        const uint8_t* start = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        qsizetype& same = first[QByteArrayView(start, p - start)];
        if (same == 0) {
            same = lines.size() + 1;
            lines << DecodeNameLine(start, size_t(p - start), utf8);
        } else {
            lines << lines.at(same - 1);
        }
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
    }
    return lines;
}

// ---------------------------------------------------------------- reading

TProjectFile ReadProjectFile(const uint8_t* data, size_t size)
{
    ByteReader in(data, size);
    TProjectFile f;
    if (DecodeReal48(in.ReadBytes(6)) == 2.0) {
        f.CurrentLayout = true;
        f.Border = in.ReadInt32();
        f.UseBorder = in.ReadByte() != 0;
        f.CropX = in.ReadInt32();
        f.CropY = in.ReadInt32();
        f.CropWidth = in.ReadInt32();
        f.CropHeight = in.ReadInt32();
        f.Interval = in.ReadInt32();
        f.Loop = in.ReadByte() != 0;
    } else {
        // Older layout: no version, settings or crop; they keep the
        // window's values.
        f.CurrentLayout = false;
        in.Seek(0);
    }
    f.FrameCount = in.ReadInt32();
    f.FrameWidth = in.ReadInt32();
    f.FrameHeight = in.ReadInt32();
    f.NoInRow = in.ReadInt32();
    f.RowCount = in.ReadInt32();
    CheckHeader(f);  // before the image is decoded: cheap checks first

    f.Record = ReadViewRecord(in);
    CheckImage(f);
    // Names beyond the frames would never be shown.
    f.Names = DecodeNameLines(data + in.Position(), in.Remaining(), f.FrameCount);
    return f;
}

TProjectFile ReadProjectFile(const QByteArray& bytes)
{
    return ReadProjectFile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

namespace {

// When the stored picture has exactly the size of the uncropped view, the
// frames were just cut from their own cells of it: it already is the view,
// but for the empty cells of a partial last row. Drawing every frame back
// would give the same pixels. `view` is the set's view image. True when
// the stored picture is shown so; the caller tells the views.
bool ShowStoredView(TChild& child, Bitmap& view)
{
    const int64_t n = child.FrameCount();
    const int64_t k = child.TilesPerRow();
    const int64_t tw = child.FrameWidth(), th = child.FrameHeight();
    // Sorted rows may stand in another order than their cells.
    if (child.ViewMode() != 0 || child.Animating() || n <= 0 || tw <= 0 || th <= 0 ||
        child.List().Count() != n || child.List().Sorted())
        return false;
    const int64_t width = tw * std::min(n, k), height = th * ((n - 1) / k + 1);
    if (view.Width() != width || view.Height() != height)
        return false;
    child.GetCropRect();  // as a render leaves it
    if (n % k != 0)
        view.FillRect(TRect{Saturate(n % k * tw), Saturate((n - 1) / k * th), Saturate(width), Saturate(height)},
                      Bitmap::White);
    return true;
}

}  // namespace

void LoadProject(TChild& child, const QString& path, TProjectFile file)
{
    child.SetFileName(path);
    if (file.CurrentLayout) {
        child.FBorder = file.Border;
        child.FUseBorder = file.UseBorder;
        // The timer takes the interval when the animation starts.
        child.FInterval = file.Interval;
        child.FLoop = file.Loop;
    }
    // Loading is meant for a new window; any frames it had would leave
    // FFrameCount short of the rows.
    // Nothing before the load can be taken back: its commands hold frames
    // and rows of a set that is gone.
    child.UndoStack()->clear();
    child.FList.Clear();
    child.FFrameCount = file.FrameCount;
    child.FFrameWidth = file.FrameWidth;
    child.FFrameHeight = file.FrameHeight;
    child.FNoInRow = file.NoInRow;
    child.FRowCount = file.RowCount;
    // The stored image becomes the view image; the record's Left and Top
    // are not applied, so the loaded view starts unscrolled.
    child.FImage = file.Record.HasPicture ? std::move(file.Record.Picture) : Bitmap(1, 1);
    child.FNames = std::move(file.Names);
    child.SliceImage(0, 0);
    // The frames and rows hold the names now.
    child.FNames = QStringList();
    if (ShowStoredView(child, child.FImage))
        child.NotifyImage();
    else
        child.RenderView();
    if (file.CurrentLayout) {
        child.FCropX = file.CropX;
        child.FCropY = file.CropY;
        child.FCropWidth = file.CropWidth;
        child.FCropHeight = file.CropHeight;
    }
    child.Host()->TransferData(false);
}

// ---------------------------------------------------------------- writing

void WriteProjectFile(const ByteSink& out, const TChild& child, int32_t left, int32_t top)
{
    QByteArray header;
    header.reserve(52);
    header.append(reinterpret_cast<const char*>(kVersion), 6);
    AppendInt32(header, child.Border());
    header.append(char(child.UseBorder() ? 1 : 0));
    AppendInt32(header, child.CropX());
    AppendInt32(header, child.CropY());
    AppendInt32(header, child.CropWidth());
    AppendInt32(header, child.CropHeight());
    AppendInt32(header, child.Interval());
    header.append(char(child.Loop() ? 1 : 0));
    AppendInt32(header, child.FrameCount());
    AppendInt32(header, child.FrameWidth());
    AppendInt32(header, child.FrameHeight());
    // The frames per row the image was laid out with (never below 1).
    AppendInt32(header, child.TilesPerRow());
    AppendInt32(header, child.RowCount());

    out(header.constData(), size_t(header.size()));
    const auto put = [&](const QByteArray& bytes) { out(bytes.constData(), size_t(bytes.size())); };
    put(ViewRecordHead(left, top, child.Image().Width(), child.Image().Height(), size_t(EncodedBmpSize(child.Image()))));
    WriteBmp(child.Image(), [&](const uint8_t* data, size_t size) { out(reinterpret_cast<const char*>(data), size); });
    put(ViewRecordTail());
    put(EncodeNameLines(child.Names()));
}

void WriteProjectFile(QIODevice& out, const TChild& child, int32_t left, int32_t top)
{
    WriteProjectFile([&](const char* data, size_t size) { Write(out, data, size); }, child, left, top);
}

// ---------------------------------------------------------------- TChild

void TChild::Save() { SaveToFile(FFilePath); }

QStringList TChild::Names() const
{
    const int rows = std::min(FFrameCount, FList.Count());
    QStringList names;
    names.reserve(std::max(rows, 0));
    for (int i = 0; i < rows; ++i)
        names << FList.Text(i);
    return names;
}

void TChild::SaveToFile(const QString& path)
{
    if (FDragging)
        DragCancel();  // a drag's placeholder row is no frame
    // The file holds the uncropped tiled view without outlines, whatever
    // the window shows (the animation included); the window shows its own
    // mode again afterwards, also when the save fails.
    const uint8_t oldMode = FViewMode;
    // In uncropped mode outside the animation the image already is the
    // view. A restore that fails leaves the file written and the save good.
    auto restore = [&]() noexcept { RestoreViewMode(oldMode, oldMode != 0 || FAnimating); };
    try {
        FViewMode = 0;
        RenderTiledView();
        SetFileName(path);
        FRowCount = (FFrameCount - 1) / TilesPerRow() + 1;

        // Left and Top of the view control: minus the scroll position.
        auto place = [](int scroll) {
            return int32_t(std::clamp<int64_t>(-int64_t(scroll), std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
        };
        const int32_t left = place(Host()->ScrollX(this));
        const int32_t top = place(Host()->ScrollY(this));

        // A failed save keeps the previous file.
        TAtomicFile file(path, QString("Cannot create file %1").arg(path), QStringLiteral("Stream write error"));
        WriteProjectFile([&](const char* data, size_t size) { file.Write(data, size); }, *this, left, top);
        file.Commit();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The state on disk is the one undo and redo come back to as unmodified.
    FUndoStack->setClean();
}

void TChild::LoadFromFile(const QString& path)
{
    // Everything is read and checked before the window changes, so a file
    // that fails leaves the window as it was (also without its name).
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QString("Cannot open file %1").arg(path));
    TProjectFile project;
    {
        const QByteArray bytes = ReadWholeFile(file);
        file.close();
        project = ReadProjectFile(bytes);
    }
    // The file's bytes are gone before the frames are cut: at no time are
    // more than two copies of the pixels held, as many as the open set has
    // (its frames and its view).
    LoadProject(*this, path, std::move(project));
    // Steps taken before the load lead to no state of this file.
    FUndoStack->clear();
}

namespace {

// Calls copy(count) with the common tile widths as constants, so that the
// few dozen bytes a row of a small cell holds are copied inline instead of
// by a call each.
template <class Copy> inline void ForWidth(int64_t count, Copy copy)
{
    switch (count) {
    case 8:
        return copy(std::integral_constant<int64_t, 8>());
    case 12:
        return copy(std::integral_constant<int64_t, 12>());
    case 16:
        return copy(std::integral_constant<int64_t, 16>());
    case 24:
        return copy(std::integral_constant<int64_t, 24>());
    case 28:
        return copy(std::integral_constant<int64_t, 28>());
    case 32:
        return copy(std::integral_constant<int64_t, 32>());
    default:
        return copy(count);
    }
}

inline void CopyPixels(uint32_t* to, const uint32_t* from, int64_t count)
{
    ForWidth(count, [&](auto n) { std::memcpy(to, from, size_t(n) * sizeof(uint32_t)); });
}

// CopyPixels, each pixel XOR its mask's.
inline void CopyXorPixels(uint32_t* to, const uint32_t* from, const uint32_t* mask, int64_t count)
{
    ForWidth(count, [&](auto n) {
        for (int64_t i = 0; i < int64_t(n); ++i)
            to[i] = from[i] ^ mask[i];
    });
}

// title + "-" + ZeroPadded(i, 3) for 0 <= i, with a single allocation.
QString NumberedName(const QString& title, int32_t i)
{
    QString name(title.size() + 4, Qt::Uninitialized);
    QChar* out = name.data();
    std::copy(title.constData(), title.constData() + title.size(), out);
    out += title.size();
    *out++ = u'-';
    *out++ = QChar(u'0' + (i / 100) % 10);
    *out++ = QChar(u'0' + (i / 10) % 10);
    *out++ = QChar(u'0' + i % 10);
    return name;
}

}  // namespace

TXBitmap::TBlockHold TChild::SliceImage(int x0, int y0, bool* outlined)
{
    FCutView.Drawn = false;
    const int32_t n = FFrameCount;
    if (n <= 0) {
        if (outlined)
            *outlined = false;  // no cell to show one
        return {};
    }
    if (FNoInRow < 1)
        throw Exception(QString("Invalid number of frames per row (%1)").arg(FNoInRow));
    const int32_t fw = std::max(FFrameWidth, 0);
    const int32_t fh = std::max(FFrameHeight, 0);
    const int64_t framePixels = int64_t(fw) * fh;
    if (framePixels > kMaxImagePixels || framePixels * n > kMaxImagePixels)
        throw Exception(QString("%1 frames of %2 by %3 pixels are too large").arg(n).arg(fw).arg(fh));

    // All frames are cut before any is added, so a failure leaves the
    // list as it was.
    const qsizetype named = FImportPending ? 0 : std::min<qsizetype>(FNames.size(), n);
    // An imported frame, or one the file has no name for, is named after
    // the set and the last three digits of its number: a thousand names at
    // most, each held once and shared by the frames that bear it.
    std::vector<QString> numbered(size_t(std::min(n, 1000)));
    for (size_t i = 0; i < numbered.size(); ++i)
        numbered[i] = NumberedName(FTitle, int32_t(i));
    TXBitmap::TBlockHold order;
    std::vector<std::unique_ptr<TXBitmap>> frames = TXBitmap::CreateBlock(
        n, [&](int64_t i) -> const QString& { return i < named ? FNames.at(i) : numbered[size_t(i % 1000)]; },
        &order);
    std::vector<Bitmap*> images(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        images[i] = frames[i].get();
    // Nothing that can fail is left for after the picture gives up pixels
    // but the list's own add.
    const int32_t perRow = FNoInRow;
    const int64_t tileRows = (int64_t(n) + perRow - 1) / perRow;
    // The cells' outlines, when they are still shown, all at once.
    const auto eraseOutlines = [&] {
        if (!outlined || !*outlined)
            return;
        TImport::DrawOutlines(FImage,
                              TImportGrid{x0, y0, Saturate(int64_t(fw) * perRow), Saturate(tileRows * fh), perRow,
                                          int32_t(tileRows)},
                              0, n);
        *outlined = false;
    };

    // The view's cell and size, for the import's choices below.
    int64_t tw = fw, th = fh;
    if (FViewMode == 1) {
        tw = FUseBorder ? int64_t(fw) - 2 * int64_t(FBorder) : FCropWidth;
        th = FUseBorder ? int64_t(fh) - 2 * int64_t(FBorder) : FCropHeight;
    }
    const int64_t k = TilesPerRow();
    // Typed crop sizes may be anything: counted in floating point.
    const double viewPixels = double(std::max<int64_t>(tw, 0)) * double(std::min<int64_t>(n, k)) *
                              double(std::max<int64_t>(th, 0)) * double((int64_t(n) - 1) / k + 1);

    // A grid as wide as the picture holds each row of tiles in the same
    // memory as those frames laid one after the other: the frames take the
    // picture's memory and are regrouped in it, band by band through a
    // copy, so no fresh page is cleared for them. Worth it where the view
    // is smaller than the frames (it gets fresh pages instead), and where
    // little of the picture lies outside the grid (it stays with the frames).
    const int64_t width = FImage.Width();
    const int64_t bandPixels = int64_t(fh) * width;
    const int64_t outside = FImage.Height() - tileRows * fh;
    if (FImportPending && x0 == 0 && int64_t(perRow) * fw == width && y0 >= 0 && y0 < fh && outside >= y0 &&
        outside < 2 * int64_t(fh) && bandPixels <= (int64_t(1) << 20) && viewPixels < double(n) * double(framePixels)) {
        const int64_t lanes = std::min<int64_t>(ParallelThreads(), tileRows);
        // When each tile of the cropped view is a part of its frame of the
        // tile's size, the view is drawn from each band while it is in the
        // cache, as the render would draw it. The copies then live while the
        // view is written: only when they fit in what the cut lets go of
        // first (a list of its frames), so that the most memory held stays
        // that of the frames with their view. Else the render draws it, on
        // as many cores.
        const TRect crop = CurrentCropRect();
        const int64_t cw = crop.Width(), ch = crop.Height();
        Bitmap view;
        if (FViewMode == 1 && !FAnimating && FList.Count() == 0 && !FList.Sorted() && crop.Left >= 0 &&
            crop.Top >= 0 && crop.Right <= fw && crop.Bottom <= fh && cw > 0 && ch > 0 &&
            lanes * bandPixels * int64_t(sizeof(uint32_t)) <= int64_t(sizeof(void*)) * n)
            view.SetSizeUninitialized(int(cw * std::min<int64_t>(n, perRow)), int(ch * tileRows));
        const auto copies = std::make_unique_for_overwrite<uint32_t[]>(size_t(lanes * bandPixels));
        // Small cells lose their outlines as their rows are copied, by the
        // bits a cell's outline toggles (it lies inside its cell, which lies
        // inside the picture: erased so, it is erased as in the picture);
        // large ones on the picture first.
        if (framePixels > 4096)
            eraseOutlines();
        const bool maskErase = outlined && *outlined;
        std::vector<uint32_t> outline(maskErase ? size_t(framePixels) : 0, 0);
        if (maskErase)
            Bitmap::DrawFocusRect(outline.data(), fw, fh, TRect{0, 0, fw, fh});
        // The tile rows each lane has regrouped.
        std::vector<int64_t> regrouped(size_t(lanes), 0);
        if (FImage.ShareOwnPixels(images.data(), images.size(), fw, fh, size_t(y0) * size_t(width))) {
            // The rows come first: a failed add leaves the picture as it
            // was, and nothing reads the frames before the cut is done.
            FList.AddRows(frames);
            // What the cut no longer needs goes before the view is written.
            std::vector<Bitmap*>().swap(images);
            std::vector<std::unique_ptr<TXBitmap>>().swap(frames);
            GiveBackFreeHeap();  // before the view's pages are taken
            // Tile row r from picture rows to frames.
            auto regroup = [&](int64_t r, uint32_t* copy) {
                uint32_t* band = FImage.ScanLine(int(y0 + r * fh));
                const int64_t cells = std::min<int64_t>(perRow, n - r * perRow);
                std::memcpy(copy, band, size_t(bandPixels) * sizeof(uint32_t));
                for (int64_t c = 0; c < cells; ++c) {
                    for (int64_t row = 0; row < fh; ++row) {
                        uint32_t* to = band + (c * fh + row) * fw;
                        const uint32_t* from = copy + row * width + c * fw;
                        if (maskErase)
                            CopyXorPixels(to, from, outline.data() + row * fw, fw);
                        else
                            CopyPixels(to, from, fw);
                    }
                }
                if (view.IsEmpty())
                    return;
                // From the frames just written, which are in the cache.
                for (int64_t row = 0; row < ch; ++row) {
                    uint32_t* out = view.ScanLine(int(r * ch + row));
                    const uint32_t* in = band + (crop.Top + row) * fw + crop.Left;
                    for (int64_t c = 0; c < cells; ++c)
                        CopyPixels(out + c * cw, in + c * framePixels, cw);
                    std::fill(out + cells * cw, out + view.Width(), Bitmap::White);  // a last row's empty cells
                }
            };
            auto runLane = [&](int64_t lane) {
                int64_t& done = regrouped[size_t(lane)];
                for (int64_t r = lane + done * lanes; r < tileRows; r += lanes, ++done)
                    regroup(r, copies.get() + lane * bandPixels);
            };
            try {
                ParallelFor(lanes, 1, [&](int64_t from, int64_t to) {
                    for (int64_t lane = from; lane < to; ++lane)
                        runLane(lane);
                });
            } catch (...) {
                // Only handing the lanes out can fail (the regroup cannot):
                // the frames are listed already, so what is left is done here.
                for (int64_t lane = 0; lane < lanes; ++lane)
                    runLane(lane);
            }
            if (maskErase)
                *outlined = false;
            // The memory is the frames' now; the view is drawn anew, unless
            // it was drawn here.
            FImage = std::move(view);
            if (!FImage.IsEmpty())
                FCutView = TCutView{true, crop, n, fw, fh, perRow};
            return order;
        }
    }
    eraseOutlines();
    Bitmap::AllocateTogether(images.data(), images.size(), fw, fh);
    // The frames are independent: cut on all cores. The tile's part inside
    // the image is copied; what lies outside (a tiled import may reach past
    // the edge) is background.
    auto cut = [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            Bitmap& frame = *frames[size_t(i)];
            const int64_t x = int64_t(x0) + (i % perRow) * fw;
            const int64_t y = int64_t(y0) + (i / perRow) * fh;
            const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(x + fw, FImage.Width());
            const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(y + fh, FImage.Height());
            for (int row = 0; row < fh; ++row) {
                uint32_t* out = frame.ScanLine(row);
                const int64_t sy = y + row;
                if (left >= right || sy < top || sy >= bottom) {
                    std::fill(out, out + fw, Bitmap::White);
                    continue;
                }
                std::fill(out, out + (left - x), Bitmap::White);
                std::memcpy(out + (left - x), FImage.ScanLine(int(sy)) + left, size_t(right - left) * sizeof(uint32_t));
                std::fill(out + (right - x), out + fw, Bitmap::White);
            }
        }
    };
    const int64_t minPerPart = std::max<int64_t>(1, 16384 / std::max<int64_t>(framePixels, 1));
    if (!FImportPending) {
        ParallelFor(n, minPerPart, cut);
        FList.AddRows(frames);
        return order;
    }
    // The import's picture is drawn over once the frames exist: the rows
    // already cut give their memory back as the frames take theirs, so
    // the picture and the frames are never both held whole. The view
    // takes the picture's memory over from its start: those rows stay
    // (they would come back as fresh pages to clear), and the bands are
    // cut from the bottom up, so the rows that go, go first. Four bands
    // of tile rows: the most held stays below the frames with the view
    // drawn next, and each band keeps every core busy.
    const int64_t kept = int64_t(std::min<double>(FImage.Height(), std::ceil(viewPixels / std::max(FImage.Width(), 1))));
    const int64_t band = (tileRows + 3) / 4;
    int64_t cutFrom = n;  // frames [cutFrom, n) are cut, their rows maybe given back
    try {
        for (int64_t lastRow = tileRows; lastRow > 0; lastRow -= band) {
            const int64_t firstRow = std::max<int64_t>(0, lastRow - band);
            const int64_t first = firstRow * perRow, last = std::min<int64_t>(lastRow * perRow, n);
            ParallelFor(last - first, minPerPart, [&](int64_t from, int64_t to) { cut(first + from, first + to); });
            cutFrom = first;
            const int64_t top = std::clamp<int64_t>(int64_t(y0) + firstRow * fh, 0, FImage.Height());
            const int64_t bottom = std::clamp<int64_t>(int64_t(y0) + lastRow * fh, 0, FImage.Height());
            FImage.DiscardRows(int(std::max(top, kept)), int(lastRow == tileRows ? FImage.Height() : bottom));
        }
        FList.AddRows(frames);
    } catch (...) {
        // The cells of the picture are as they were before the cut.
        PasteCells(FImage, order, x0, y0, perRow, size_t(cutFrom));
        throw;
    }
    return order;
}
