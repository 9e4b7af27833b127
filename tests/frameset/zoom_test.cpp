/*
 * Drives the zoom arithmetic, the enlarging painter and a real child window, and checks that
 * pixels, pointer positions and saved files agree at different factors. The first tests call the
 * zoom functions directly. The others share a fixture that builds a window with 40 marked frames,
 * then scroll, drag and wheel it through Qt events and read back the status panels, scroll bars or
 * painted pixels. Scroll bars count screen pixels, so expected picture positions come from adding
 * the scroll value first and dividing by the factor afterwards.
 */
#include "frameset/ui/child_window.h"
#include "frameset/ui/picture_view.h"
#include "frameset/ui/zoom.h"
#include "tests/support/child_test_access.h"
#include "tests/support/frame_fixtures.h"
#include "tests/support/scripted_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Reads a whole file. A failed open is recorded as a test failure and the test goes on with an
// empty array.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// A picture whose every pixel is different, to catch a pixel taken from
// the wrong place.
QImage Numbered(int w, int h)
{
    // For the 13 by 9 picture used below, x adds at most 12 * 7 = 84, less than the 251 between
    // rows, so no two pixels share a value.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, 0xFF000000u | uint32_t(y * 251 + x * 7));
    return image;
}

TEST(ZoomSteps, FactorsStepsAndFit)
{
    struct Case {
        int From, Steps, To;
    };
    // Steps stop at 1 and 16 however many are asked for. A value between factors counts as the
    // factor below it: 5 acts as 4, so one step up gives 6 and one down gives 3.
    for (const Case& c : {Case{1, 1, 2}, Case{4, 1, 6}, Case{6, 1, 8}, Case{12, 1, 16}, Case{16, 1, 16},
                          Case{16, -1, 12}, Case{3, -1, 2}, Case{1, -1, 1}, Case{1, 3, 4}, Case{16, -20, 1},
                          Case{5, 1, 6}, Case{5, -1, 3}}) {
        EXPECT_EQ(Zoom::Step(c.From, c.Steps), c.To) << c.From << " by " << c.Steps;
    }
    EXPECT_FALSE(Zoom::IsFactor(5));
    EXPECT_FALSE(Zoom::IsFactor(0));
    // 40 by 30 with 109 by 24 around it in 800 by 600: 16 gives 749 by 504.
    EXPECT_EQ(Zoom::LargestThatFits(QSize(40, 30), QSize(109, 24), QSize(800, 600)), 16);
    // At 8 the width is 64 * 8 + 109 = 621, which fits in 800; at 12 it would be 877. The next
    // case misses 3 by one pixel, and the last is too wide even at 1 but still gets 1.
    EXPECT_EQ(Zoom::LargestThatFits(QSize(64, 48), QSize(109, 24), QSize(800, 600)), 8);
    EXPECT_EQ(Zoom::LargestThatFits(QSize(100, 100), QSize(0, 0), QSize(299, 299)), 2);
    EXPECT_EQ(Zoom::LargestThatFits(QSize(1000, 10), QSize(0, 0), QSize(800, 600)), 1);
    // Points left of or above the picture stay off it.
    EXPECT_EQ(Zoom::ToPicture(QPoint(-1, -4), 4), QPoint(-1, -1));
    // Division rounds down, not towards zero: -5 / 4 becomes -2, where plain integer division
    // would give -1 and -1 / 4 would land on picture pixel 0.
    EXPECT_EQ(Zoom::ToPicture(QPoint(-5, 7), 4), QPoint(-2, 1));
}

TEST(ZoomPaint, EnlargedPartMatchesNearestPixelScalingOfTheWhole)
{
    const QImage image = Numbered(13, 9);
    struct Case {
        int Factor;
        QRect Screen;
    };
    // The rectangles include one inside a single enlarged pixel (factor 4), ones hanging over an
    // edge (6 and 8), one screen pixel alone (12) and one wholly outside the picture (the last).
    const Case cases[] = {
        {1, QRect(0, 0, 13, 9)},      {2, QRect(0, 0, 26, 18)},     {3, QRect(5, 4, 17, 11)},
        {4, QRect(1, 1, 3, 3)},       {6, QRect(70, 50, 40, 40)},   {8, QRect(-10, -10, 30, 30)},
        {12, QRect(11, 13, 1, 1)},    {16, QRect(200, 0, 8, 144)},  {16, QRect(300, 300, 5, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Factor);
        const QImage whole = image.scaled(image.size() * c.Factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QPoint origin;
        const QImage part = Zoom::Enlarge(image, c.Factor, c.Screen, &origin);
        // Enlarge clips to the enlarged picture and reports the corner of what is left. At 8, the
        // rectangle from -10 to 19 leaves 20 by 20 at the origin.
        const QRect expected = c.Screen.intersected(whole.rect());
        if (expected.isEmpty()) {
            EXPECT_TRUE(part.isNull());
            continue;
        }
        ASSERT_EQ(QRect(origin, part.size()), expected);
        // QImage comparison takes the format into account, so the part is converted first and only
        // its pixels can differ.
        EXPECT_EQ(part.convertToFormat(QImage::Format_ARGB32), whole.copy(expected));

        // Painted on a canvas, it lands where the enlarged picture has it
        // and leaves the rest alone.
        QImage canvas(whole.size() + QSize(4, 4), QImage::Format_ARGB32);
        // Green marks untouched canvas. The canvas is 4 pixels larger each way, so painting past
        // the right or bottom edge shows too.
        canvas.fill(Qt::green);
        {
            // The painter lives in its own block so that painting has ended before the pixels are
            // read.
            QPainter p(&canvas);
            Zoom::Paint(p, image, c.Factor, c.Screen);
        }
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QRgb want = expected.contains(x, y) ? whole.pixel(x, y) : QColor(Qt::green).rgb();
                ASSERT_EQ(canvas.pixel(x, y), want) << x << "," << y;
            }
    }
}

// Gives each test a shown window with a known picture, and helpers that act on it through events.
// Frame and pixel positions in the tests rest on the 7 frames in a row and the 32 by 24 size set
// up here.
class ZoomWindowTest : public ::testing::Test {
protected:
    ZoomWindowTest() : Scoped(&Script)
    {
        Window = new TChildWindow(&Owner, &Env, "NONAME1");
        // 40 frames of 32 by 24, 7 in a row: a picture of 224 by 144.
        AddMarkedFrames(Window->Child(), 40, 32, 24);
        Window->Child().UpdateButtons();
        Window->Child().RenderView();
        Window->resize(300, 200);
        Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window));
    }
    ~ZoomWindowTest() override
    {
        // The pointer turns null if a test has already destroyed the window, and the delete then
        // does nothing. Objects waiting for deferred deletion are flushed here, while the owner,
        // the environment and the dialog script still exist.
        delete Window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QScrollBar* H() const { return Window->IDSB_Image->horizontalScrollBar(); }
    QScrollBar* V() const { return Window->IDSB_Image->verticalScrollBar(); }

    // The pointer at a point of the scroll box's viewport, through the
    // real event path; what the status bar reads.
    QPoint PointerAt(QPoint viewport)
    {
        QWidget* vp = Window->IDSB_Image->viewport();
        const QPoint onImage = Window->Image->mapFrom(vp, viewport);
        QMouseEvent move(QEvent::MouseMove, QPointF(onImage), Window->Image->mapToGlobal(QPointF(onImage)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window->Image, &move);
        // The panels hold text such as "X: 5", so the number starts at the fourth character.
        const QString x = Window->PanelText(0), y = Window->PanelText(1);
        EXPECT_TRUE(x.startsWith("X: ") && y.startsWith("Y: "));
        return QPoint(x.mid(3).toInt(), y.mid(3).toInt());
    }

    // Presses, moves and releases the left button, with both points in the widget's own
    // coordinates. The move event is built by hand so that it carries the button as held down.
    static void Drag(QWidget* w, QPoint from, QPoint to)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }

    // Order matters: Scoped takes the address of Script, and the window is built from Owner and
    // Env, so each is declared after what it uses.
    ScriptedDialogs Script;
    ScopedDialogs Scoped;
    ChildWindowOwner Owner;
    TEnvironment Env;
    QPointer<TChildWindow> Window;
};

TEST_F(ZoomWindowTest, PicturePixelUnderThePointerAtEveryFactorAlsoAfterPanning)
{
    Env.ShowStatusBar = true;
    for (int f : Zoom::kFactors) {
        SCOPED_TRACE(f);
        Window->SetZoom(f);
        EXPECT_EQ(Window->ZoomFactor(), f);
        EXPECT_EQ(Window->ZoomPanel->text(), QString::number(f) + "x");
        EXPECT_EQ(Window->Image->size(), QSize(224 * f, 144 * f));

        // With both bars at 0, a viewport point divided by the factor is the picture pixel.
        H()->setValue(0);
        V()->setValue(0);
        EXPECT_EQ(PointerAt(QPoint(0, 0)), QPoint(0, 0));
        // The last screen column of picture column 5, then the first of column 6. At factor 4
        // these are x = 23 and x = 24, while y = 12 and y = 11 fall in rows 3 and 2.
        EXPECT_EQ(PointerAt(QPoint(f * 5 + f - 1, f * 3)), QPoint(5, 3));
        EXPECT_EQ(PointerAt(QPoint(f * 5 + f, f * 3 - 1)), QPoint(6, 2));

        // Panning moves the picture by screen pixels: the grabbed point
        // stays under the pointer.
        const QPoint grab = Window->Image->mapFrom(Window->IDSB_Image->viewport(), QPoint(150, 100));
        Drag(Window->Image, grab, grab - QPoint(37, 11));
        const int sx = H()->value(), sy = V()->value();
        // At small factors the picture may have less than 37 or 11 pixels left to scroll, so the
        // bar stops at its end.
        EXPECT_EQ(sx, std::min(37, H()->maximum()));
        EXPECT_EQ(sy, std::min(11, V()->maximum()));
        for (QPoint p : {QPoint(3, 4), QPoint(100, 50), QPoint(151, 97)})
            EXPECT_EQ(PointerAt(p), QPoint((sx + p.x()) / f, (sy + p.y()) / f)) << p.x() << "," << p.y();
    }
}

TEST_F(ZoomWindowTest, PaintedPixelsAreTheFramesPixelsEnlarged)
{
    for (int f : {3, 8}) {
        SCOPED_TRACE(f);
        Window->SetZoom(f);
        // 101 is a multiple of neither factor, so the left edge of the view cuts through an
        // enlarged pixel.
        H()->setValue(101);
        V()->setValue(45);
        QCoreApplication::processEvents();
        const QImage shot = Window->IDSB_Image->viewport()->grab().toImage();
        for (QPoint vp : {QPoint(0, 0), QPoint(17, 9), QPoint(120, 60)}) {
            // At factor 3, viewport point (120, 60) is picture pixel (73, 35). That lies in the
            // second row and third column of frames, so frame 7 + 2 = 9, at (9, 11) inside it.
            const int px = (101 + vp.x()) / f, py = (45 + vp.y()) / f;
            const int frame = (py / 24) * 7 + px / 32;
            EXPECT_EQ(shot.pixel(vp), Marked(frame, px % 32, py % 24)) << vp.x() << "," << vp.y();
        }
    }
}

TEST_F(ZoomWindowTest, CtrlWheelZoomsAboutThePointerAndAPlainWheelScrolls)
{
    QWidget* vp = Window->IDSB_Image->viewport();
    const QPoint at(60, 40);
    Window->SetZoom(2);
    H()->setValue(30);
    V()->setValue(20);
    // The picture point under the pointer: (45, 30).
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(at), vp->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vp, &e);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(Window->ZoomFactor(), 3);
    // The point 45 now begins at screen pixel 135, and scrolling by 75 puts it back under the
    // pointer at 60. Vertically, 90 - 40 gives 50.
    EXPECT_EQ(H()->value(), 45 * 3 - 60);
    EXPECT_EQ(V()->value(), 30 * 3 - 40);
    // Two notches in one event take two steps, from 3 through 2 to 1.
    wheel(-240, Qt::ControlModifier);
    EXPECT_EQ(Window->ZoomFactor(), 1);
    // Keeping the point in place would need a scroll of -15, so the bar stays at 0.
    EXPECT_EQ(H()->value(), 45 - 60 < 0 ? 0 : 45 - 60);
    // Half a notch waits for the other half.
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(Window->ZoomFactor(), 1);
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(Window->ZoomFactor(), 2);

    // At 2 the picture is 288 high in a window of 200, so there is room to scroll down.
    const int before = V()->value();
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(Window->ZoomFactor(), 2);
    EXPECT_GT(V()->value(), before);
}

TEST_F(ZoomWindowTest, ExportAndProjectBytesDoNotDependOnTheZoom)
{
    QTemporaryDir dir;
    Window->resize(250, 110);  // at 1 time too the picture scrolls both ways
    QCoreApplication::processEvents();
    TChild& child = Window->Child();
    Internals(child).FBorder = 2;
    child.SetViewMode(2);

    // The same picture pixel at the top left: (17, 9).
    struct Shown {
        int Zoom;
        int ScrollX, ScrollY;
    };
    // The extra 3, 15 and 1 are screen pixels inside the enlarged pixel and must drop out: 17 * 16
    // + 15 = 287, and 287 / 16 is still 17.
    const Shown shown[] = {{1, 17, 9}, {4, 17 * 4 + 3, 9 * 4}, {16, 17 * 16 + 15, 9 * 16 + 1}};
    QByteArray project, exported;
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.Zoom);
        Window->SetZoom(s.Zoom);
        H()->setValue(s.ScrollX);
        V()->setValue(s.ScrollY);
        // A scroll bar silently limits its value to its range, so the test stops here if the
        // position was not reached.
        ASSERT_EQ(H()->value(), s.ScrollX);
        ASSERT_EQ(V()->value(), s.ScrollY);
        // The window reports its scroll position in picture pixels, the same at all three factors.
        EXPECT_EQ(Window->ScrollX(&child), 17);
        EXPECT_EQ(Window->ScrollY(&child), 9);
        const QString base = dir.filePath(QString::number(s.Zoom));
        child.SaveToFile(base + ".qrn");
        child.ExportImage(base + ".bmp");
        EXPECT_EQ(child.Image().Width(), 224);  // the view image itself stays in picture pixels
        // The first round, at factor 1, supplies the bytes that the later rounds are compared
        // with.
        if (project.isEmpty()) {
            project = FileBytes(base + ".qrn");
            exported = FileBytes(base + ".bmp");
            continue;
        }
        EXPECT_EQ(FileBytes(base + ".qrn"), project);
        EXPECT_EQ(FileBytes(base + ".bmp"), exported);
    }
    // The window kept what it showed.
    EXPECT_EQ(Window->ZoomFactor(), 16);
    EXPECT_EQ(child.ViewMode(), 2);
}

}  // namespace
