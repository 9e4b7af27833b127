#pragma once

#include "frameset/bitmap.h"
#include "frameset/rect.h"

#include <vector>

// Places the cells of a tiled view on a sheet with transparent padding
// between and around them and their edges extruded outward. With no
// padding and no extrusion the sheet is the view itself.
struct TSheetLayout {
    int Cells = 0;      // frames
    int PerRow = 1;     // cells per row, at least 1
    int CellWidth = 0;  // size of a cell of the tiled view
    int CellHeight = 0;
    int Padding = 0;
    int Extrude = 0;

    int Columns() const { return Cells < PerRow ? Cells : PerRow; }
    int Rows() const { return Cells > 0 ? (Cells - 1) / PerRow + 1 : 0; }
    // Where cell i of the tiled view lies on the sheet (the cell itself,
    // without its extruded edge).
    TRect CellOnSheet(int i) const;
    // Sheet size; throws Exception when it passes the view limit.
    void SheetSize(int& width, int& height) const;
};

// Builds the sheet from the rendered tiled view. The view is returned as it
// is when padding and extrusion are both 0, so the sheet then equals the
// window's export to the byte.
Bitmap LayOutSheet(const Bitmap& view, const TSheetLayout& layout);
