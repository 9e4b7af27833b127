// Draws the installed icons of both programs from the same code as their
// window icons: PNG files for the hicolor sizes and one SVG each.
// Usage: quarn_icon_tool OUTPUT_FOLDER

#include "shell/program_sign.h"
#include "tool_icon.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>
#include <functional>

namespace {

using Art = std::function<void(QPainter&, const QRectF&)>;

const int Sizes[] = {16, 32, 48, 64, 128, 256};
constexpr int SvgSize = 256;

bool WritePng(const Art& draw, int size, const QString& path)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the background must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the edges on pixel centres: at size 16 they run from 0.5 to 15.5,
    // so a one-pixel outline fills whole pixels and is not clipped.
    draw(p, QRectF(0.5, 0.5, size - 1, size - 1));
    // Painting has to end before the image is saved.
    p.end();
    return image.save(path, "PNG");
}

bool WriteSvg(const Art& draw, const QString& title, const QString& path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(SvgSize, SvgSize));
    svg.setViewBox(QRect(0, 0, SvgSize, SvgSize));
    svg.setTitle(title);
    QPainter p;
    // begin() opens the output file, so a path that cannot be written fails here.
    if (!p.begin(&svg))
        return false;
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QRectF(0.5, 0.5, SvgSize - 1, SvgSize - 1));
    // The generator writes the document out when painting ends.
    return p.end();
}

// Stops at the first failure; icons written before it stay on disk.
bool WriteIcons(const QDir& out, const QString& name, const Art& draw)
{
    for (int size : Sizes) {
        // Both %1 marks take the same number: 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        // mkpath also succeeds for an existing folder, so the tool can run again over its earlier
        // output.
        if (!out.mkpath(folder) || !WritePng(draw, size, out.filePath(folder + '/' + name + ".png")))
            return false;
    }
    return out.mkpath(QStringLiteral("scalable/apps")) &&
           WriteSvg(draw, name, out.filePath(QStringLiteral("scalable/apps/") + name + ".svg"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: quarn_icon_tool OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!WriteIcons(out, QStringLiteral("org.quarn.Quarn"), DrawProgramSign) ||
        !WriteIcons(out, QStringLiteral("org.quarn.ZLib"), DrawToolIcon)) {
        std::fprintf(stderr, "quarn_icon_tool: cannot write the icons into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
