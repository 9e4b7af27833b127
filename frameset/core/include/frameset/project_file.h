#pragma once

#include "frameset/bitmap.h"
#include "frameset/component_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

class QIODevice;
class TChild;

// Project files (".qrn"): a 52-byte header (an older layout lacks the
// first 32 bytes), the view record holding the uncropped tiled image, and
// the frame names as text lines. TChild::SaveToFile / LoadFromFile use
// these; they are apart so that files can be checked in memory.

// Most frames a file may ask for: beyond it the file is damaged, and
// building the frames would exhaust memory. Its image may hold at most
// kMaxImagePixels.
constexpr int32_t MaxProjectFrames = 1000000;

// Everything a project file holds, read and checked.
struct TProjectFile {
    bool CurrentLayout = true;
    // Current layout only.
    int32_t Border = 0;
    bool UseBorder = true;
    int32_t CropX = 0, CropY = 0, CropWidth = 1, CropHeight = 1;
    int32_t Interval = 25;
    bool Loop = true;
    // Both layouts.
    int32_t FrameCount = 0;
    int32_t FrameWidth = 0, FrameHeight = 0;
    int32_t NoInRow = 7;
    int32_t RowCount = 1;
    TViewRecord Record;
    QStringList Names;
};

// Reads a whole file held in memory and checks that its frames can be cut
// from its image. Throws Exception with the message for the user; nothing
// is allocated from a length field before its bytes are known to be there.
TProjectFile ReadProjectFile(const uint8_t* data, size_t size);
TProjectFile ReadProjectFile(const QByteArray& bytes);

// Puts a file read by ReadProjectFile into a window, as opening that file
// does (file name, settings, frames, view, toolbox). Throws nothing the
// reader has not already ruled out, short of running out of memory.
void LoadProject(TChild& child, const QString& path, TProjectFile file);

// Writes the child's project file (current layout) to out. The child's
// view image must hold the uncropped tiled view and FRowCount must be
// set, as SaveToFile does. left and top are the view control's
// place in its scroll box. The bytes go to sink piece by piece; to a device
// the writer throws Exception("Stream write error") when a write fails.
using ByteSink = std::function<void(const char* data, size_t size)>;
void WriteProjectFile(const ByteSink& sink, const TChild& child, int32_t left, int32_t top);
void WriteProjectFile(QIODevice& out, const TChild& child, int32_t left, int32_t top);

// Frame names as text lines. Written as UTF-8, each line ended by 0D 0A
// (a line break inside a name becomes a blank so lines stay one per
// frame). Read up to a zero byte; a line ends at CR, LF or CR LF, and a
// line end at the very end makes no extra line. Text that is not valid
// UTF-8 is read as Windows-1252, so files written in a Western 8-bit code
// page load unchanged. At most maxLines lines are read.
QByteArray EncodeNameLines(const QStringList& names);
QStringList DecodeNameLines(const uint8_t* data, size_t size,
                            qsizetype maxLines = std::numeric_limits<qsizetype>::max());
