// Helper of the end-to-end test, run from its script:
//   e2e_fixture project FILE.qrn    writes a small frame set
//   e2e_fixture check-sheet FILE.bmp checks an export of that frame set
//   e2e_fixture close WINDOW-ID      asks a window to close, as a window
//                                    manager does for its close button
// The sheet is read with Qt's own BMP reader, not with the program's.

#include "frameset/bitmap.h"
#include "frameset/frame_set.h"
#include "frameset/child_host.h"
#include "frameset/environment.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Three 10 by 8 frames, each a colour of its own inside a 1-pixel rim of
// one colour that the crop border of 1 takes off; two frames per row.
constexpr int FrameWidth = 10;
constexpr int FrameHeight = 8;
constexpr int Border = 1;
constexpr int PerRow = 2;
constexpr uint32_t Rim = 0xFFFF00FFu;
constexpr uint32_t Inside[] = {0xFFE02020u, 0xFF20C040u, 0xFF2040E0u};
constexpr int FrameCount = 3;

int MakeProject(const QString& path)
{
    QTemporaryDir frames;
    QStringList files;
    for (int i = 0; i < FrameCount; ++i) {
        Bitmap frame(FrameWidth, FrameHeight, Rim);
        for (int y = Border; y < FrameHeight - Border; ++y)
            for (int x = Border; x < FrameWidth - Border; ++x)
                frame.SetPixel(x, y, Inside[i]);
        files << frames.filePath(QStringLiteral("frame%1.bmp").arg(i));
        frame.SaveToFile(files.back());
    }
    ChildHost host;
    TEnvironment env;
    TChild child(&host, &env, QStringLiteral("NONAME1"));
    child.AddBitmapFiles(files);
    TCropSettings crop = child.Settings().Crop;
    crop.UseBorder = true;
    crop.Border = Border;
    child.SetCrop(crop);
    child.SetNoInRow(PerRow);
    child.RenderView();
    child.SaveToFile(path);
    return 0;
}

int CheckSheet(const QString& path)
{
    QImage sheet;
    if (!sheet.load(path, "BMP")) {
        std::fprintf(stderr, "check-sheet: %s is no readable BMP\n", qPrintable(path));
        return 1;
    }
    const int tileW = FrameWidth - 2 * Border, tileH = FrameHeight - 2 * Border;
    const int rows = (FrameCount - 1) / PerRow + 1;
    if (sheet.width() != tileW * PerRow || sheet.height() != tileH * rows) {
        std::fprintf(stderr, "check-sheet: %dx%d, expected %dx%d\n", sheet.width(), sheet.height(), tileW * PerRow,
                     tileH * rows);
        return 1;
    }
    int wrong = 0;
    for (int i = 0; i < FrameCount; ++i) {
        const int x0 = (i % PerRow) * tileW, y0 = (i / PerRow) * tileH;
        for (int y = 0; y < tileH; ++y)
            for (int x = 0; x < tileW; ++x) {
                const QRgb got = sheet.pixel(x0 + x, y0 + y) & 0xFFFFFFu;
                if (got != (Inside[i] & 0xFFFFFFu) && wrong++ < 5)
                    std::fprintf(stderr, "check-sheet: frame %d pixel (%d,%d) is %06x, expected %06x\n", i, x, y,
                                 unsigned(got), unsigned(Inside[i] & 0xFFFFFFu));
            }
    }
    if (wrong) {
        std::fprintf(stderr, "check-sheet: %d wrong pixels\n", wrong);
        return 1;
    }
    std::printf("check-sheet: %s is the cropped sheet, %dx%d\n", qPrintable(path), sheet.width(), sheet.height());
    return 0;
}

int CloseWindow(const char* id)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("close: no display\n", stderr);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(std::strtoul(id, nullptr, 0));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3) {
        const QString arg = QString::fromLocal8Bit(argv[2]);
        if (!std::strcmp(argv[1], "project"))
            return MakeProject(arg);
        if (!std::strcmp(argv[1], "check-sheet"))
            return CheckSheet(arg);
        if (!std::strcmp(argv[1], "close"))
            return CloseWindow(argv[2]);
    }
    std::fputs("usage: e2e_fixture project FILE | check-sheet FILE | close WINDOW-ID\n", stderr);
    return 2;
}
