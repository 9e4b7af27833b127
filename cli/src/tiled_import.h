#pragma once

#include <QString>
#include <QStringList>

class TChild;

// How a tiled bitmap is cut: the import's fields as the command line gives
// them. Without Grid or Tile the import's own default grid (8 by 3) holds.
struct TTiling {
    bool Grid = false, Tile = false, Count = false;
    int Columns = 8, Rows = 3;
    int TileWidth = 0, TileHeight = 0;
    int X = 0, Y = 0;
    int Frames = 0;
    QString Name;  // frame names begin with it; empty: the file's title
};

// The tiled import of `path` into an empty frame set, without its panel: the
// numbers go into the import's own fields and pass its own checks in the
// panel's tab order, then OK cuts the frames. Failures name the file.
void ImportTiles(TChild& child, const QString& path, const TTiling& tiling);

// Every input cut into tiles and appended, in order, to a set that keeps a
// new window's settings (the per-input imports' settings are not taken).
void ImportInputTiles(TChild& child, const QStringList& inputs, const TTiling& tiling);
