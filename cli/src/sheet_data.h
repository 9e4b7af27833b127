#pragma once

#include "frameset/rect.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The frame rectangles of a sheet as the JSON that 2-D engines' sprite
// sheet loaders read: an array of frames, or an object keyed by frame name.
enum class TSheetDataFormat { Array, Hash };

struct TSheetFrame {
    QString Name;
    TRect OnSheet;        // the cell on the sheet
    TRect InSource;       // the part of the frame the cell shows
    int SourceWidth = 0;  // the whole frame
    int SourceHeight = 0;
};

struct TSheetData {
    QString Image;  // file name of the sheet, as the loader will find it
    int Width = 0, Height = 0;
    int Duration = 0;  // the animation interval, in milliseconds
    std::vector<TSheetFrame> Frames;
};

QByteArray SheetDataJson(const TSheetData& data, TSheetDataFormat format);

// Keys for the keyed layout: a name's first use keeps it, later ones get
// "-2", "-3"... skipping every key that any frame's own name or an earlier
// key already holds.
std::vector<QString> UniqueKeys(const std::vector<QString>& names);
