/*
 * Works out where tiled cells go once padding and extrusion are added, and copies them there from
 * the rendered view. LayOutSheet checks the total size first, then places each cell with
 * CellOnSheet, the same function callers use to report rectangles.
 */
#include "sheet_layout.h"

#include "frameset/exception.h"
#include "frameset/bitmap.h"

#include <algorithm>
#include <cstring>

TRect TSheetLayout::CellOnSheet(int i) const
{
    // The distance from one cell to the next. With 16-pixel cells, padding 2 and extrusion 1 it is
    // 20, so cell 4 at 3 per row, in column 1, starts at 2 + 20 + 1 = 23.
    const int64_t pitchX = int64_t(CellWidth) + 2 * int64_t(Extrude) + Padding;
    const int64_t pitchY = int64_t(CellHeight) + 2 * int64_t(Extrude) + Padding;
    const int64_t x = Padding + (i % PerRow) * pitchX + Extrude;
    const int64_t y = Padding + (i / PerRow) * pitchY + Extrude;
    return TRect{int32_t(x), int32_t(y), int32_t(x + CellWidth), int32_t(y + CellHeight)};
}

void TSheetLayout::SheetSize(int& width, int& height) const
{
    const int64_t w = Padding + Columns() * (int64_t(CellWidth) + 2 * int64_t(Extrude) + Padding);
    const int64_t h = Padding + Rows() * (int64_t(CellHeight) + 2 * int64_t(Extrude) + Padding);
    // The sides are tested before the product, so w * h is worked out only for sides within the
    // limit.
    if (w <= 0 || h <= 0 || w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels)
        throw Exception(QString("A sheet of %1 by %2 pixels is too large").arg(w).arg(h));
    width = int(w);
    height = int(h);
}

Bitmap LayOutSheet(const Bitmap& view, const TSheetLayout& layout)
{
    if (layout.Padding == 0 && layout.Extrude == 0)
        return view;
    int width = 0, height = 0;
    layout.SheetSize(width, height);
    Bitmap sheet(width, height, 0x00000000u);
    const int cw = layout.CellWidth, ch = layout.CellHeight, e = layout.Extrude;
    // Without this, the clamp below would get an upper bound under its lower one, which is
    // undefined.
    if (cw <= 0 || ch <= 0)
        return sheet;
    for (int i = 0; i < layout.Cells; ++i) {
        const int vx = (i % layout.PerRow) * cw;
        const int vy = (i / layout.PerRow) * ch;
        const TRect cell = layout.CellOnSheet(i);
        // Rows of the cell and, above and below it, copies of its first and
        // last row; each row is widened by its first and last pixel.
        for (int y = -e; y < ch + e; ++y) {
            // With 16 rows and extrusion 2, y runs from -2 to 17: -2 and -1 read row 0, 16 and 17
            // read row 15.
            const int sy = std::clamp(y, 0, ch - 1) + vy;
            const int dy = cell.Top + y;
            if (sy >= view.Height() || dy < 0 || dy >= height)
                continue;
            const uint32_t* src = view.ScanLine(sy) + vx;
            uint32_t* dst = sheet.ScanLine(dy) + cell.Left;
            const int visible = std::min(cw, view.Width() - vx);
            if (visible <= 0)
                continue;
            std::memcpy(dst, src, size_t(visible) * sizeof(uint32_t));
            for (int k = 1; k <= e; ++k) {
                // Stays inside the row, as CellOnSheet leaves Extrude pixels free on each side of
                // the cell.
                dst[-k] = src[0];
                dst[cw - 1 + k] = src[visible - 1];
            }
        }
    }
    return sheet;
}
