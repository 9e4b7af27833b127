#include "tiled_import.h"

#include "frameset/exception.h"
#include "frameset/frame_set.h"
#include "frameset/import.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <vector>

void ImportTiles(TChild& child, const QString& path, const TTiling& t)
{
    if (!QFileInfo::exists(path))
        throw Exception(QString("%1: no such file").arg(path));
    TImport& import = child.Import();
    import.Fields.X = QString::number(t.X);
    import.Fields.Y = QString::number(t.Y);
    // With a tile size the counts follow from the image: one tile until
    // it is known, so no count can be too large for it yet.
    import.Fields.NoInRow = QString::number(t.Tile ? 1 : t.Columns);
    import.Fields.NoOfRows = QString::number(t.Tile ? 1 : t.Rows);
    try {
        import.BeginImport(path);
    } catch (const Exception& e) {
        throw Exception(QString("%1: %2").arg(path, e.Message()));
    }
    const int imageW = child.Image().Width(), imageH = child.Image().Height();

    // The region runs from the origin to the image's edge (or over whole
    // tiles), then every field is checked in the panel's tab order, as
    // leaving each field would.
    if (t.Tile) {
        const int cols = std::max(1, (imageW - t.X) / t.TileWidth);
        const int rows = std::max(1, (imageH - t.Y) / t.TileHeight);
        import.Fields.NoInRow = QString::number(cols);
        import.Fields.NoOfRows = QString::number(rows);
        import.Fields.Width = QString::number(int64_t(cols) * t.TileWidth);
        import.Fields.Height = QString::number(int64_t(rows) * t.TileHeight);
    } else {
        import.Fields.Width = QString::number(int64_t(imageW) - t.X);
        import.Fields.Height = QString::number(int64_t(imageH) - t.Y);
    }
    try {
        for (TImportField f : {TImportField::NoInRow, TImportField::NoOfRows, TImportField::X, TImportField::Y,
                               TImportField::Width, TImportField::Height})
            import.CheckField(f);
        import.ApplyImportValues();
        if (t.Count) {
            import.Fields.LetQuarnCalculate = false;
            import.Fields.NoOfFrames = QString::number(t.Frames);
            import.CheckField(TImportField::NoOfFrames);
        }
        if (!t.Name.isEmpty())
            child.SetTitle(t.Name);
        import.Confirm();
    } catch (const Exception& e) {
        throw Exception(QString("%1: %2").arg(path, e.Message()));
    }
}

void ImportInputTiles(TChild& child, const QStringList& inputs, const TTiling& tiling)
{
    for (const QString& path : inputs) {
        TChild tiles(nullptr, &child.Environment(), "NONAME1");
        ImportTiles(tiles, path, tiling);
        child.TakeFrames(tiles);
    }
}
