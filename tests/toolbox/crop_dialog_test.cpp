/*
 * Drives the crop dialog the way a pointer would and checks the rectangle, status texts, zone,
 * cursor and picture that result. The first fixture prepares a form directly, mostly at one time,
 * and calls its mouse handlers or sends Qt events to its image. After a gesture the picture is
 * compared with a clean copy of the frame plus one outline, so a stray pixel fails the test. The
 * second fixture joins a frame set, a toolbox and the dialog; there the steps taken inside the
 * modal dialog must be queued before the call that opens it, because that call blocks.
 */
#include "toolbox/crop_dialog.h"
#include "tests/support/child_test_access.h"

#include "frameset/frame_set.h"
#include "frameset/environment.h"
#include "frameset/exception.h"
#include "frameset/frame.h"
#include "toolbox/toolbox.h"

#include "tests/support/scripted_dialogs.h"
#include "tests/support/toolbox_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QImage>
#include "frameset/ui/picture_view.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup on TRect, so it stands outside the unnamed
// namespace below. With it a failed comparison prints the four edges.
inline void PrintTo(const TRect& r, std::ostream* os)
{
    *os << '(' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ')';
}

namespace {

// The default rectangle, which stands for "none": preparing the form with it shows no outline, and
// the form returns it after Clear.
const TRect kNoRect{0, 0, 1, 1};

// A frame whose every pixel differs from its neighbours, so a pixel left
// inverted or copied to the wrong place shows.
std::unique_ptr<TXBitmap> MakeFrame(int w, int h, int seed = 0, TChild* owner = nullptr)
{
    auto frame = TXBitmap::CreateNamed(owner, QString("f%1").arg(seed));
    frame->SetSize(w, h);
    // Red grows by 7 per column, green by 11 per row, and the seed shifts red by 53, so frames of
    // one set differ at the same point too. At (5, 7) red is 35 for seed 0, 194 for seed 3 and 44
    // for seed 5, where the sum of 300 wraps at 256.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame->SetPixel(x, y, 0xFF000000u | uint32_t((seed * 53 + x * 7) & 0xFF) << 16 |
                                      uint32_t((y * 11) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF));
    return frame;
}

// Pointer to `from` without a button, left press, one move per point with
// the button held, release at the last point.
void DragOn(TCropForm& form, QPoint from, std::initializer_list<QPoint> path)
{
    // The hover comes first so that the zone under the pointer is up to date before the press, as
    // it is with a real mouse.
    form.ImageMouseMove(Qt::NoButton, from);
    form.ImageMouseDown(Qt::LeftButton, from);
    // With an empty path the release falls on the press point.
    QPoint last = from;
    for (QPoint p : path) {
        form.ImageMouseMove(Qt::LeftButton, p);
        last = p;
    }
    form.ImageMouseUp(Qt::LeftButton, last);
}

// Each test gets a new form, but within a test Prepare may run many times on the same one. Later
// table rows therefore also check that nothing of the previous showing survives.
class CropDlgTest : public ::testing::Test {
protected:
    void Prepare(int w, int h, const TRect& rect)
    {
        // This frees the frame of an earlier Prepare, which the form was given as a plain pointer.
        // Nothing may use the form until it has received the new frame below.
        Frame = MakeFrame(w, h);
        // Only the Bitmap part is kept. It has to be taken before the form sees the frame, or
        // drawing on the frame would go unnoticed.
        FrameCopy = *Frame;
        // The factor 1 is given because without it the form picks the largest one that fits the
        // screen, and the sizes and points in these tests are meant for one time.
        Form.Prepare(Frame.get(), rect, 1);
    }

    // What the image shows with no outline on it: the frame on the button face.
    Bitmap Baseline() const
    {
        // The picture is larger than the frame, 144 by 143 for a frame of 64 by 48, and the part
        // the frame does not cover keeps the button colour.
        Bitmap b(Form.Picture().Width(), Form.Picture().Height(), Form.palette().color(QPalette::Button).rgb());
        b.CopyRect(TRect{0, 0, Frame->Width(), Frame->Height()}, *Frame, TRect{0, 0, Frame->Width(), Frame->Height()});
        return b;
    }

    // The picture holds the clean image plus exactly the outline of the
    // current rectangle (when there is one), and the frame was not touched.
    void ExpectOnlyTheCurrentOutline(const char* where)
    {
        SCOPED_TRACE(where);
        Bitmap expected = Baseline();
        // HasRect stays false until a new rectangle's button is released, though its outline
        // already shows, so either condition calls for an outline. A rectangle without a drawn
        // outline then fails the first check inside.
        if (Form.Outline().HasRect() || Form.OutlineDrawn()) {
            EXPECT_TRUE(Form.OutlineDrawn());
            // The rectangle noted as drawn must be the current one; a difference would mean that
            // the outline on the picture belongs to an earlier position.
            EXPECT_EQ(Form.FDrawnRect.Rect, Form.GetRect());
            // The outline consists of inverted pixels. One left over from an earlier step, or one
            // drawn twice over itself, therefore makes the picture differ from this single drawing
            // on a fresh baseline.
            expected.DrawFocusRect(Form.GetRect());
        }
        EXPECT_TRUE(Form.Picture() == expected) << "stray or missing outline pixels";
        EXPECT_TRUE(*static_cast<Bitmap*>(Frame.get()) == FrameCopy) << "the frame itself was drawn on";
    }

    void Hover(QPoint p) { Form.ImageMouseMove(Qt::NoButton, p); }
    void Drag(QPoint from, std::initializer_list<QPoint> path) { DragOn(Form, from, path); }

    // In the order X, Y, Width, Height. A form opened without a rectangle shows the bare labels.
    QStringList Panels() const
    {
        return {Form.PanelText(0), Form.PanelText(1), Form.PanelText(2), Form.PanelText(3)};
    }

    // Members are destroyed in reverse order, the frame before the form, so the form must not
    // touch its frame while it is being destroyed.
    TCropForm Form;
    std::unique_ptr<TXBitmap> Frame;
    Bitmap FrameCopy;
};

TEST_F(CropDlgTest, LayoutOfTheForm)
{
    EXPECT_EQ(Form.windowTitle(), "Outline cropping rectangle");
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(Form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Form.BitBtn1->text(), "&Ok");
    EXPECT_EQ(Form.BitBtn2->text(), "&Cancel");
    EXPECT_EQ(Form.IDPB_Clear->text(), "C&lear");
    EXPECT_TRUE(Form.BitBtn1->isDefault());
    EXPECT_FALSE(Form.IDPB_Clear->isEnabled());
    EXPECT_EQ(Form.BitBtn1->geometry(), QRect(8, 8, 89, 25));
    EXPECT_EQ(Form.BitBtn2->geometry(), QRect(8, 40, 89, 25));
    EXPECT_EQ(Form.IDPB_Clear->geometry(), QRect(8, 88, 89, 25));
    EXPECT_EQ(Panels(), QStringList({"X:", "Y:", "Width:", "Height:"}));

    // The window adds 109 to the frame's width and 24 to its height: 300 by 200 gives 409 by 224.
    // The button panel takes 104 on the right and the status bar 19 at the bottom, which leaves
    // 305 by 205 for the picture's panel.
    Prepare(300, 200, kNoRect);
    EXPECT_EQ(Form.Panel1->geometry(), QRect(409 - 104, 0, 104, 224 - 19));
    EXPECT_EQ(Form.StatusBar->geometry(), QRect(0, 224 - 19, 409, 19));
    EXPECT_EQ(Form.Panel2->geometry(), QRect(0, 0, 409 - 104, 224 - 19));
}

// With the fonts installed, large numbers must fit their panels whole.
TEST_F(CropDlgTest, StatusPanelsShowLargeNumbersWhole)
{
    const struct {
        int W, H;
        TRect Rect;
    } cases[] = {
        {40, 30, {2, 3, 12, 13}},
        {1000, 800, {999, 799, 1000, 800}},
        {4096, 2048, {1000, 1024, 4096, 2048}},
    };
    Form.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " by " << c.H);
        Prepare(c.W, c.H, c.Rect);
        // Lets pending layout requests run, so that the widths read below belong to the new texts.
        QApplication::processEvents();
        const QList<QLabel*> panels = Form.StatusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(panels.size(), 4);
        // Least widths in panel order. They hold even where a short number would need less room.
        const int least[4] = {40, 40, 70, 70};
        for (int i = 0; i < 4; ++i) {
            // A label narrower than its size hint would cut off its text.
            EXPECT_GE(panels[i]->width(), panels[i]->sizeHint().width()) << panels[i]->text().toStdString();
            EXPECT_GE(panels[i]->width(), least[i]);
        }
    }
    Form.hide();
}

TEST_F(CropDlgTest, WindowAndPictureFollowTheFrameSize)
{
    // Client size is the frame plus 109 and 24, but at least 250 by 164; the picture is 106
    // narrower and 21 lower than that. So 40 by 30 would need 149 by 54, is raised to 250 by 164,
    // and gets a picture of 144 by 143.
    const struct {
        int W, H;
        QSize Client, Picture;
    } cases[] = {
        // The least size: 250 wide, and high enough for the zoom box.
        {40, 30, {250, 164}, {144, 143}},
        {300, 200, {409, 224}, {303, 203}},  // 3 pixels beyond the frame
        {200, 20, {309, 164}, {203, 143}},   // wide and low
    };
    for (const auto& c : cases) {
        Prepare(c.W, c.H, kNoRect);
        EXPECT_EQ(Form.size(), c.Client) << c.W << "x" << c.H;
        EXPECT_EQ(QSize(Form.Picture().Width(), Form.Picture().Height()), c.Picture) << c.W << "x" << c.H;
        ExpectOnlyTheCurrentOutline("fresh picture");
    }
}

TEST_F(CropDlgTest, OpeningWithoutARectangleShowsNoOutline)
{
    // An earlier showing with a rectangle leaves numbers in the status bar.
    Prepare(64, 48, TRect{2, 3, 12, 13});
    // Right and bottom are exclusive, so 2 to 12 is a width of 10.
    EXPECT_EQ(Panels(), QStringList({"X: 2", "Y: 3", "Width: 10", "Height: 10"}));

    // The same form is prepared again, and this time the numbers, the zone and the outline must
    // all go.
    Prepare(64, 48, kNoRect);
    EXPECT_FALSE(Form.Outline().HasRect());
    EXPECT_FALSE(Form.IDPB_Clear->isEnabled());
    EXPECT_EQ(Form.Outline().Zone(), czNone);
    EXPECT_EQ(Form.ZoneCursor(), Qt::ArrowCursor);
    EXPECT_EQ(Panels(), QStringList({"X:", "Y:", "Width:", "Height:"}));
    ExpectOnlyTheCurrentOutline("no rectangle");

    // Hovering finds no zone without a rectangle; OK gives the default back.
    Hover(QPoint(1, 1));
    EXPECT_EQ(Form.Outline().Zone(), czNone);
    EXPECT_EQ(Form.GetRect(), kNoRect);
}

TEST_F(CropDlgTest, OpeningWithTheWholeFrameOutlinesIt)
{
    // Right and bottom lie one past the last pixel, so this rectangle covers the whole frame, and
    // its outline runs along the frame's own edge pixels.
    Prepare(32, 24, TRect{0, 0, 32, 24});
    EXPECT_TRUE(Form.Outline().HasRect());
    EXPECT_TRUE(Form.IDPB_Clear->isEnabled());
    EXPECT_EQ(Form.Outline().RectWidth(), 32);
    EXPECT_EQ(Form.Outline().RectHeight(), 24);
    EXPECT_EQ(Panels(), QStringList({"X: 0", "Y: 0", "Width: 32", "Height: 24"}));
    ExpectOnlyTheCurrentOutline("whole frame");
    EXPECT_NE(Form.Picture().Pixel(0, 0), FrameCopy.Pixel(0, 0));  // the corner is inverted
}

// A frame with transparent pixels (a 32-bit BMP with alpha) looks as in the
// frame-set view, which paints it over white; the inverted outline shows on
// those pixels as on opaque ones, and erasing it restores them.
TEST_F(CropDlgTest, TransparentPixelsShowAsInTheFrameSetViewWithTheOutlineOnThem)
{
    const uint32_t opaque = 0xFF3060A0u;
    Frame = TXBitmap::CreateNamed(nullptr, "alpha");
    Frame->SetSize(32, 24, opaque);
    // Columns 0 to 15 stay opaque, 16 to 23 get alpha 0 and 24 to 31 alpha 128. The colour stored
    // under alpha 0 must not show.
    for (int y = 0; y < 24; ++y)
        for (int x = 16; x < 32; ++x)
            Frame->SetPixel(x, y, x < 24 ? 0x00C08040u : 0x80000000u);  // clear, half-covering black
    FrameCopy = *Frame;
    // Calls the form directly, since the fixture's Prepare would replace this frame with an opaque
    // one.
    Form.Prepare(Frame.get(), TRect{0, 0, 32, 24}, 1);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));

    // What the frame-set view shows for the same frame.
    TChildView view;
    view.SetImage(Frame.get());
    const QImage inView = view.grab().toImage();
    const QImage inDialog = Form.Image->grab().toImage();
    // The shot with the outline had to be taken before this. Clearing gives a second shot without
    // it, which serves both as the comparison with the view and as the base for the inverted
    // pixels.
    Form.IDPB_ClearClick();  // outline off
    const QImage cleared = Form.Image->grab().toImage();
    Form.hide();

    // Allows one level per channel, because blending may round differently on the two paths: black
    // at alpha 128 over white comes to about 127.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(qBlue(a) - qBlue(b)) <= 1;
    };
    // One point in each of the three column ranges, then one on the rectangle's last row and one
    // in its last column, where an outline not fully erased would show.
    for (const QPoint p : {QPoint(5, 5), QPoint(20, 5), QPoint(28, 5), QPoint(20, 23), QPoint(31, 10)}) {
        SCOPED_TRACE(testing::Message() << "pixel " << p.x() << "," << p.y());
        EXPECT_TRUE(near(cleared.pixel(p), inView.pixel(p)))
            << std::hex << cleared.pixel(p) << " against " << inView.pixel(p);
    }
    EXPECT_EQ(cleared.pixel(20, 5) & 0xFFFFFFu, 0xFFFFFFu);  // clear shows white, not the button face
    // The outline's top row, dotted: every other pixel inverted, on the
    // transparent part as on the opaque one.
    for (int x : {2, 20, 28}) {
        // At x 20 the cleared pixel is white, so the outline must show black there while x 21
        // stays white.
        SCOPED_TRACE(x);
        EXPECT_TRUE(near(inDialog.pixel(x, 0), cleared.pixel(x, 0) ^ 0xFFFFFFu))
            << std::hex << inDialog.pixel(x, 0) << " over " << cleared.pixel(x, 0);
        EXPECT_TRUE(near(inDialog.pixel(x + 1, 0), cleared.pixel(x + 1, 0)));
    }
    EXPECT_TRUE(*static_cast<Bitmap*>(Frame.get()) == FrameCopy) << "the frame itself was drawn on";
}

TEST_F(CropDlgTest, DrawingANewRectangle)
{
    Prepare(64, 48, kNoRect);
    Form.ImageMouseDown(Qt::LeftButton, QPoint(10, 10));
    // The press alone already sets both corners, which gives a rectangle of no size.
    EXPECT_EQ(Form.GetRect(), (TRect{10, 10, 10, 10}));
    EXPECT_FALSE(Form.Outline().HasRect());  // exists once the button is released
    Form.ImageMouseMove(Qt::LeftButton, QPoint(25, 18));
    ExpectOnlyTheCurrentOutline("mid drag");
    Form.ImageMouseMove(Qt::LeftButton, QPoint(40, 30));
    Form.ImageMouseUp(Qt::LeftButton, QPoint(40, 30));
    EXPECT_EQ(Form.GetRect(), (TRect{10, 10, 40, 30}));
    EXPECT_TRUE(Form.Outline().HasRect());
    EXPECT_TRUE(Form.IDPB_Clear->isEnabled());
    EXPECT_EQ(Panels(), QStringList({"X: 10", "Y: 10", "Width: 30", "Height: 20"}));
    ExpectOnlyTheCurrentOutline("drawn");
}

TEST_F(CropDlgTest, NewRectangleLimits)
{
    // A drag keeps the press point as top-left corner and the opposite corner at least one pixel
    // away, at most at 64, 48. Going up and left from (10, 10) thus ends at 11, 11. The least size
    // applies to moves only: a press without one leaves width and height 0, which still counts as
    // a rectangle. A press at (66, 50), within the 3-pixel margin, is pulled back to (63, 47), and
    // the first move then gives 64, 48.
    const struct {
        const char* Name;
        QPoint Press;
        std::vector<QPoint> Path;
        TRect Expected;
    } cases[] = {
        {"up and left of the press", {10, 10}, {{5, 6}, {-20, -30}}, {10, 10, 11, 11}},
        {"past the right and bottom edges", {10, 10}, {{70, 50}, {500, 400}}, {10, 10, 64, 48}},
        {"press and release without moving", {20, 15}, {}, {20, 15, 20, 15}},
        {"press just beyond the frame starts on its last column and row", {66, 50}, {{80, 60}}, {63, 47, 64, 48}},
        {"press just beyond, not moved", {67, 51}, {}, {63, 47, 63, 47}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(64, 48, kNoRect);
        Form.ImageMouseDown(Qt::LeftButton, c.Press);
        for (QPoint p : c.Path)
            Form.ImageMouseMove(Qt::LeftButton, p);
        // Without moves the release comes at the unadjusted press point, even where that lies
        // beyond the frame.
        Form.ImageMouseUp(Qt::LeftButton, c.Path.empty() ? c.Press : c.Path.back());
        EXPECT_EQ(Form.GetRect(), c.Expected);
        EXPECT_TRUE(Form.Outline().HasRect());
        EXPECT_TRUE(Form.IDPB_Clear->isEnabled());
        EXPECT_EQ(Form.Outline().RectWidth(), c.Expected.Width());
        ExpectOnlyTheCurrentOutline(c.Name);
    }
}

TEST_F(CropDlgTest, PressOffThePictureStartsNoRectangle)
{
    // 64 by 48 leaves a picture of 144 by 143: x = 68 and beyond is off the
    // frame. Such a press starts nothing; with a rectangle on the picture its
    // drag still changes that rectangle by the zone's rule.
    const struct {
        const char* Name;
        TRect Start;
        QPoint Press;
        std::vector<QPoint> Path;
        TRect Expected;
    } cases[] = {
        {"no rectangle: the drag is dropped", kNoRect, {100, 20}, {{30, 30}, {50, 40}}, kNoRect},
        {"no rectangle, below the frame", kNoRect, {10, 52}, {{30, 30}}, kNoRect},
        {"a rectangle, no zone: right and bottom follow", {10, 10, 40, 30}, {100, 20}, {{30, 30}, {50, 40}},
         {10, 10, 50, 40}},
        {"a rectangle, no zone, below the frame", {10, 10, 40, 30}, {20, 60}, {{45, 35}}, {10, 10, 45, 35}},
        // A rectangle reaching past the frame (the toolbox checks no range)
        // has its right edge zone off the frame.
        {"a rectangle's right edge off the frame", {10, 10, 80, 30}, {82, 20}, {{50, 20}}, {10, 10, 50, 30}},
    };
    // Without a zone the last move sets right and bottom: from {10, 10, 40, 30} a drag ending at
    // (50, 40) gives {10, 10, 50, 40}. In the last row x 82 is within 3 of the edge at 80, so only
    // the right edge follows and the bottom stays 30.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(64, 48, c.Start);
        // Sets the zone for this row's rectangle; the last row depends on the right edge being
        // found before the press.
        Hover(c.Press);
        Form.ImageMouseDown(Qt::LeftButton, c.Press);
        for (QPoint p : c.Path)
            Form.ImageMouseMove(Qt::LeftButton, p);
        // No path in this table is empty, which back() requires.
        Form.ImageMouseUp(Qt::LeftButton, c.Path.back());
        EXPECT_EQ(Form.GetRect(), c.Expected);
        EXPECT_EQ(Form.Outline().HasRect(), c.Start != kNoRect);
        EXPECT_EQ(Form.IDPB_Clear->isEnabled(), c.Start != kNoRect);
        ExpectOnlyTheCurrentOutline(c.Name);
    }
}

TEST_F(CropDlgTest, ZonesAndCursors)
{
    Prepare(64, 48, TRect{10, 10, 40, 30});
    const struct {
        QPoint P;
        TCropZone Zone;
        Qt::CursorShape Cursor;
    } cases[] = {
        {{7, 7}, czTopLeft, Qt::SizeFDiagCursor},
        {{25, 8}, czTop, Qt::SizeVerCursor},
        {{42, 29}, czBottomRight, Qt::SizeFDiagCursor},
        {{25, 20}, czMove, Qt::PointingHandCursor},
        {{50, 50}, czNone, Qt::ArrowCursor},
        {{43, 7}, czTopRight, Qt::SizeBDiagCursor},
        {{7, 33}, czBottomLeft, Qt::SizeBDiagCursor},
        {{25, 33}, czBottom, Qt::SizeVerCursor},
        {{6, 20}, czNone, Qt::ArrowCursor},  // 4 pixels off: outside the tolerance
        {{7, 20}, czLeft, Qt::SizeHorCursor},
        {{43, 20}, czRight, Qt::SizeHorCursor},
        {{13, 13}, czTopLeft, Qt::SizeFDiagCursor},
        {{14, 14}, czMove, Qt::PointingHandCursor},
    };
    // An edge is hit up to 3 pixels to either side: the left edge at 10 takes x from 7 to 13, so 6
    // is outside and 14 is already the inside, where the rectangle is moved. Corners need both
    // edges in reach, as (42, 29) has with 40 and 30.
    for (const auto& c : cases) {
        Hover(c.P);
        EXPECT_EQ(Form.Outline().Zone(), c.Zone) << c.P.x() << "," << c.P.y();
        EXPECT_EQ(Form.Image->cursor().shape(), c.Cursor) << c.P.x() << "," << c.P.y();
    }
    // A point near all four edges of a small rectangle is the top-left corner;
    // near the right and bottom, the bottom-right one.
    Prepare(64, 48, TRect{10, 10, 12, 12});
    // 11 lies within 3 of both 10 and 12, while 15 is within reach of 12 only. (11, 15) therefore
    // fits both bottom corners, and the order of the tests decides.
    EXPECT_EQ(Form.HitTest(11, 11), czTopLeft);
    EXPECT_EQ(Form.HitTest(15, 15), czBottomRight);
    EXPECT_EQ(Form.HitTest(11, 15), czBottomRight);  // the right edge is tested before the bottom-left corner
}

TEST_F(CropDlgTest, ResizingKeepsEdgesOnTheFrameAndApart)
{
    const TRect start{10, 10, 40, 30};
    const struct {
        const char* Name;
        QPoint Grab;
        QPoint To;
        TRect Expected;
    } cases[] = {
        {"left edge past the right one", {10, 20}, {45, 20}, {39, 10, 40, 30}},
        {"left edge off the frame", {10, 20}, {-5, 20}, {0, 10, 40, 30}},
        {"left edge follows", {10, 20}, {20, 99}, {20, 10, 40, 30}},
        {"bottom-left corner above the top edge", {10, 30}, {12, 2}, {12, 10, 40, 11}},
        {"top edge below the bottom one", {25, 10}, {25, 47}, {10, 29, 40, 30}},
        {"top-left corner off the frame", {10, 10}, {-9, -9}, {0, 0, 40, 30}},
        {"top-right corner", {40, 10}, {50, 4}, {10, 4, 50, 30}},
        {"right edge left of the left one", {40, 20}, {2, 20}, {10, 10, 11, 30}},
        {"right edge beyond the frame", {40, 20}, {90, 20}, {10, 10, 64, 30}},
        {"bottom-right corner beyond the frame", {40, 30}, {99, 99}, {10, 10, 64, 48}},
        {"bottom edge", {25, 30}, {25, 40}, {10, 10, 40, 40}},
    };
    // A dragged edge stops one pixel short of the opposite one and at the frame's limits. The left
    // edge pulled to 45 stops at 39 because the right one is at 40; the bottom-left corner pulled
    // to (12, 2) takes 12 as left but stops at 11 as bottom, under the top edge at 10. An edge
    // follows one coordinate only, so the y of 99 changes nothing for the left edge.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(64, 48, start);
        Drag(c.Grab, {c.To});
        EXPECT_EQ(Form.GetRect(), c.Expected);
        EXPECT_EQ(Form.Outline().RectWidth(), c.Expected.Width());
        EXPECT_EQ(Form.Outline().RectHeight(), c.Expected.Height());
        EXPECT_TRUE(Form.Outline().HasRect());
        ExpectOnlyTheCurrentOutline(c.Name);
    }
    // At the right edge of the frame, the frame wins over the 1-pixel distance.
    Prepare(64, 48, TRect{64, 10, 66, 30});
    // One pixel apart would put the right edge at 65, but the frame ends at 64, so the result has
    // no width.
    Drag(QPoint(66, 20), {QPoint(80, 20)});
    EXPECT_EQ(Form.GetRect(), (TRect{64, 10, 64, 30}));
    ExpectOnlyTheCurrentOutline("right edge of a rectangle beyond the frame");
}

TEST_F(CropDlgTest, MovingKeepsSizeAndStaysOnTheFrame)
{
    const struct {
        QPoint To;
        TRect Expected;
    } cases[] = {
        {{5, 5}, {0, 0, 30, 20}},
        {{60, 45}, {34, 28, 64, 48}},
        {{25, 22}, {15, 12, 45, 32}},
        {{20, 20}, {10, 10, 40, 30}},
    };
    for (const auto& c : cases) {
        // Every row starts from the same rectangle, so the rows do not depend on each other.
        Prepare(64, 48, TRect{10, 10, 40, 30});
        // The rectangle shifts by the distance from the grab point and then stops at the frame's
        // edges without shrinking. To (5, 5) is -15 on both axes, which would give -5, -5 and
        // becomes 0, 0. To (60, 45) would put the right edge at 80 and the bottom at 55; they stop
        // at 64 and 48, so the corner is 34, 28. The stop at (22, 21) on the way must not change
        // the result.
        Drag(QPoint(20, 20), {QPoint(22, 21), c.To});
        EXPECT_EQ(Form.GetRect(), c.Expected) << c.To.x() << "," << c.To.y();
        EXPECT_EQ(Panels()[2], "Width: 30");
        ExpectOnlyTheCurrentOutline("moved");
    }
}

TEST_F(CropDlgTest, ClearRemovesTheRectangle)
{
    Prepare(64, 48, TRect{10, 10, 40, 30});
    // Gives the form a zone and a hand cursor first, so that Clear has something to reset.
    Hover(QPoint(25, 20));
    ASSERT_EQ(Form.Outline().Zone(), czMove);
    Form.IDPB_Clear->click();
    EXPECT_EQ(Form.GetRect(), kNoRect);
    EXPECT_FALSE(Form.Outline().HasRect());
    EXPECT_FALSE(Form.IDPB_Clear->isEnabled());
    EXPECT_EQ(Form.Outline().Zone(), czNone);
    EXPECT_EQ(Form.Image->cursor().shape(), Qt::ArrowCursor);
    // After Clear the panels show the numbers of the default rectangle, unlike at an opening
    // without a rectangle, where they are bare.
    EXPECT_EQ(Panels(), QStringList({"X: 0", "Y: 0", "Width: 1", "Height: 1"}));
    ExpectOnlyTheCurrentOutline("cleared");

    // Without a rectangle the pointer finds no zone; a new one can be drawn.
    Hover(QPoint(25, 20));
    EXPECT_EQ(Form.Outline().Zone(), czNone);
    Drag(QPoint(5, 6), {QPoint(9, 9)});
    EXPECT_EQ(Form.GetRect(), (TRect{5, 6, 9, 9}));
    ExpectOnlyTheCurrentOutline("drawn after clear");
}

TEST_F(CropDlgTest, NoOutlineIsLeftBehindOnTheWay)
{
    // The steps below run on without another Prepare, so each starts from the picture the one
    // before left.
    Prepare(64, 48, TRect{10, 10, 40, 30});
    // Shifts the rectangle by 10, 5 to {20, 15, 50, 35}. The next press at (5, 40) is then more
    // than 3 pixels away from it and starts a new one.
    Drag(QPoint(20, 20), {QPoint(24, 23), QPoint(30, 25)});
    ExpectOnlyTheCurrentOutline("after a move");
    Drag(QPoint(5, 40), {QPoint(8, 44), QPoint(20, 46)});  // a new one replaces it
    ExpectOnlyTheCurrentOutline("after a new rectangle");
    Drag(QPoint(20, 46), {QPoint(30, 30)});  // bottom-right corner
    ExpectOnlyTheCurrentOutline("after a resize");

    // Clear by its key in the middle of a drag ends that drag.
    Hover(QPoint(1, 1));
    Form.ImageMouseDown(Qt::LeftButton, QPoint(1, 1));
    Form.ImageMouseMove(Qt::LeftButton, QPoint(9, 9));
    // Called directly, since the mouse button still counts as held here. The move and the release
    // that follow must not bring the rectangle back.
    Form.IDPB_ClearClick();
    Form.ImageMouseMove(Qt::LeftButton, QPoint(12, 12));
    Form.ImageMouseUp(Qt::LeftButton, QPoint(12, 12));
    EXPECT_EQ(Form.GetRect(), kNoRect);
    EXPECT_FALSE(Form.Outline().HasRect());
    ExpectOnlyTheCurrentOutline("after clear in a drag");

    // Without a rectangle, a second button pressed during the drag of a new
    // one starts again from its own point; the first drag's outline goes.
    Hover(QPoint(60, 5));
    Form.ImageMouseDown(Qt::LeftButton, QPoint(60, 5));
    Form.ImageMouseMove(Qt::LeftButton, QPoint(62, 8));
    // The first drag was never released, so there is still no rectangle and this press sets a new
    // corner at (55, 2).
    Form.ImageMouseDown(Qt::RightButton, QPoint(55, 2));
    Form.ImageMouseMove(Qt::LeftButton | Qt::RightButton, QPoint(58, 6));
    Form.ImageMouseUp(Qt::RightButton, QPoint(58, 6));
    // The drag ended with the other button's release, so this second one must leave the rectangle
    // alone.
    Form.ImageMouseUp(Qt::LeftButton, QPoint(58, 6));
    EXPECT_EQ(Form.GetRect(), (TRect{55, 2, 58, 6}));
    ExpectOnlyTheCurrentOutline("after two presses");

    // A new showing starts from the clean frame again.
    Drag(QPoint(3, 3), {QPoint(20, 20)});
    // The drag just before left an outline on the picture, which must not carry over.
    Prepare(64, 48, kNoRect);
    ExpectOnlyTheCurrentOutline("prepared again");
}

// Goes through the widget's own event handling instead of calling the form's handlers, which shows
// that the image passes its events on. At one time the points in the image are frame pixels.
TEST_F(CropDlgTest, RealMouseEventsDrawMoveAndSetTheCursor)
{
    Prepare(64, 48, kNoRect);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    QTest::mouseMove(Form.Image, QPoint(10, 10));
    QTest::mousePress(Form.Image, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(Form.Image, QPoint(30, 20));
    QTest::mouseMove(Form.Image, QPoint(40, 30));
    QTest::mouseRelease(Form.Image, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(Form.GetRect(), (TRect{10, 10, 40, 30}));
    EXPECT_TRUE(Form.IDPB_Clear->isEnabled());

    // (20, 20) is inside the drawn rectangle and more than 3 pixels from its edges, so the next
    // press moves it. Going to (5, 5) is -15 on both axes, and the rectangle stops at the frame's
    // corner.
    QTest::mouseMove(Form.Image, QPoint(20, 20));
    EXPECT_EQ(Form.Outline().Zone(), czMove);
    EXPECT_EQ(Form.Image->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(Form.Image, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(Form.Image, QPoint(5, 5));
    QTest::mouseRelease(Form.Image, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Form.GetRect(), (TRect{0, 0, 30, 20}));
    ExpectOnlyTheCurrentOutline("real events");

    QTest::mouseClick(Form.IDPB_Clear, Qt::LeftButton);
    EXPECT_EQ(Form.GetRect(), kNoRect);
    ExpectOnlyTheCurrentOutline("cleared by a click");
    Form.hide();
}

// --- the frame shown enlarged

TEST_F(CropDlgTest, DrawingAtFourTimesGivesTheRectangleOfOneTime)
{
    // Points in frame pixels; at 4 times the pointer lies somewhere inside
    // the 4 by 4 square of that pixel.
    const struct {
        const char* What;
        TRect Start;
        QPoint From;
        std::vector<QPoint> Path;
    } gestures[] = {
        {"new", kNoRect, {10, 10}, {{30, 20}, {40, 30}}},
        {"new past the edges", kNoRect, {50, 40}, {{70, 60}}},
        {"move", {10, 10, 40, 30}, {20, 20}, {{25, 22}, {5, 5}}},
        {"move to the far corner", {10, 10, 40, 30}, {20, 20}, {{60, 45}}},
        {"left edge", {10, 10, 40, 30}, {10, 20}, {{3, 20}}},
        {"bottom right corner", {10, 10, 40, 30}, {40, 30}, {{50, 41}}},
        {"top edge past the bottom", {10, 10, 40, 30}, {25, 10}, {{25, 35}}},
    };
    // The first pixel of the square, the last and one between. Offset 3 is also the farthest from
    // which an edge can still be grabbed: the left edge at 10 lies at 40 on screen and the pointer
    // at 43.
    const QPoint inside[] = {{0, 0}, {3, 3}, {1, 2}};
    for (const auto& g : gestures) {
        SCOPED_TRACE(g.What);
        // Makes the frame and its copy once for the gesture; the lambda below prepares the form
        // anew for every run.
        Prepare(64, 48, g.Start);
        auto drag = [&](int zoom, QPoint offset) {
            Form.Prepare(Frame.get(), g.Start, zoom);
            const QPoint from = g.From * zoom + offset;
            std::vector<QPoint> screen;  // the path as screen points of this zoom
            for (QPoint p : g.Path)
                screen.push_back(p * zoom + offset);
            auto move = [this](QPoint p, Qt::MouseButtons buttons) {
                // The button state is written into the event, so the image sees a hover or a drag
                // exactly as meant, wherever the real pointer is.
                QMouseEvent e(QEvent::MouseMove, QPointF(p), Form.Image->mapToGlobal(QPointF(p)), Qt::NoButton,
                              buttons, Qt::NoModifier);
                QCoreApplication::sendEvent(Form.Image, &e);
            };
            move(from, Qt::NoButton);
            QTest::mousePress(Form.Image, Qt::LeftButton, {}, from);
            for (QPoint p : screen)
                move(p, Qt::LeftButton);
            QTest::mouseRelease(Form.Image, Qt::LeftButton, {}, screen.back());
            return Form.GetRect();
        };
        // The run at one time is the reference. The limits checked in the tests above thereby hold
        // at four times too, without a second set of expected numbers.
        const TRect once = drag(1, QPoint(0, 0));
        for (QPoint offset : inside) {
            EXPECT_EQ(drag(4, offset), once) << "offset " << offset.x() << "," << offset.y();
            ExpectOnlyTheCurrentOutline("at 4 times");
        }
    }
}

TEST_F(CropDlgTest, HitToleranceAndTheMarginBeyondTheFrameAreScreenPixels)
{
    Prepare(64, 48, TRect{10, 10, 40, 30});
    // Changing the factor keeps the rectangle, which is held in frame pixels.
    Form.SetZoom(4);
    EXPECT_EQ(Form.GetRect(), (TRect{10, 10, 40, 30}));
    // On screen the edges lie at x 40 and 160, y 40 and 120.
    const struct {
        QPoint Screen;
        TCropZone Zone;
    } cases[] = {
        {{37, 80}, czLeft},     {{36, 80}, czNone},   {{163, 80}, czRight}, {{164, 80}, czNone},
        {{100, 37}, czTop},     {{100, 36}, czNone},  {{100, 43}, czTop},   {{100, 44}, czMove},
        {{100, 123}, czBottom}, {{38, 38}, czTopLeft}, {{162, 122}, czBottomRight}, {{41, 119}, czBottomLeft},
    };
    // Distances must be taken on screen before dividing by the factor. x 36 is frame pixel 9, only
    // one away from the edge at 10, and a test in frame pixels would find the left edge there; on
    // screen it is 4 away from 40, so there is no zone.
    for (const auto& c : cases) {
        QMouseEvent e(QEvent::MouseMove, QPointF(c.Screen), Form.Image->mapToGlobal(QPointF(c.Screen)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Form.Image, &e);
        EXPECT_EQ(Form.Outline().Zone(), c.Zone) << c.Screen.x() << "," << c.Screen.y();
    }

    // A press up to 3 screen pixels beyond the 256 by 192 frame starts a
    // rectangle, one pixel further does not.
    for (const auto& [x, starts] : {std::pair{259, true}, std::pair{260, false}}) {
        Form.Prepare(Frame.get(), kNoRect, 4);
        QTest::mousePress(Form.Image, Qt::LeftButton, {}, QPoint(x, 100));
        QTest::mouseRelease(Form.Image, Qt::LeftButton, {}, QPoint(x, 100));
        EXPECT_EQ(Form.Outline().HasRect(), starts) << x;
        if (starts) {
            // 259 / 4 is 64, pulled back to the last column 63, and 100 / 4 is 25. Without a move
            // the rectangle keeps no size.
            EXPECT_EQ(Form.GetRect(), (TRect{63, 25, 63, 25}));
        }
    }
}

TEST_F(CropDlgTest, TheFrameIsShownEnlargedByDefaultAsFarAsItFits)
{
    const struct {
        int W, H;
        QSize Room;
        int Zoom;
    } cases[] = {{40, 30, {800, 600}, 16}, {64, 48, {800, 600}, 8}, {64, 48, {700, 400}, 6}, {700, 20, {800, 600}, 1}};
    // The window's extra 109 by 24 counts against the room. For 64 by 48 in 700 by 400, 8 times
    // would need a height of 48 * 8 + 24 = 408, so the answer is 6. A frame 700 wide needs 809
    // even at one time, but the factor does not go below 1.
    for (const auto& c : cases)
        EXPECT_EQ(TCropForm::LargestZoom(QSize(c.W, c.H), c.Room), c.Zoom) << c.W << "x" << c.H;

    Frame = MakeFrame(40, 30);
    // Without a factor the form chooses one from the room on the screen.
    Form.Prepare(Frame.get(), TRect{2, 3, 12, 13});
    const int zoom = TCropForm::LargestZoom(QSize(40, 30), Form.ScreenRoom());
    // On a screen too small to enlarge, the checks below would prove nothing, so the test stops
    // here.
    ASSERT_GT(zoom, 1);
    EXPECT_EQ(Form.ZoomFactor(), zoom);
    EXPECT_EQ(Form.IDCB_Zoom->currentText(), QString::number(zoom) + "x");
    EXPECT_EQ(Form.size(), QSize(std::max(40 * zoom + 109, 250), std::max(30 * zoom + 24, 164)));
    EXPECT_EQ(Form.Image->ZoomFactor(), zoom);

    // The picture stays in frame pixels and shows the frame enlarged.
    Form.SetZoom(4);
    // The width is 269, but 30 * 4 + 24 is only 144, so the least height of 164 applies.
    EXPECT_EQ(Form.size(), QSize(40 * 4 + 109, 164));
    const QRect box = Form.IDCB_Zoom->geometry();
    // QRect's bottom is the last row inside the box, hence the height minus 1.
    EXPECT_LE(box.bottom(), Form.Panel1->height() - 1) << "the zoom box is whole";
    EXPECT_EQ(Form.GetRect(), (TRect{2, 3, 12, 13}));
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    // The points compared lie away from the outline around {2, 3, 12, 13}. For each, the first and
    // the last pixel of its 4 by 4 square must show the colour of that one frame pixel.
    const QImage shot = Form.Image->grab().toImage();
    for (QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(17, 5)})
        for (QPoint in : {QPoint(0, 0), QPoint(3, 3)})
            EXPECT_EQ(shot.pixel(p * 4 + in), QRgb(Form.Picture().Pixel(p.x(), p.y())) | 0xFF000000u)
                << p.x() << "," << p.y();
    Form.hide();
}

// --- OutlineCropRect and the toolbox

class OutlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host passes the set's transfers on to this toolbox, so it is linked before the set
        // exists.
        Host.Box = &Box;
        // Takes the main window's part: when the toolbox asks for a menu update, it is
        // synchronised with the set. The lambda reads Child at the time of the call, so it may be
        // connected while Child is still null.
        QObject::connect(&Box, &TToolBox::UpdateMenuItemsWanted, &Box, [this] { Box.SyncWithChild(Child.get()); });
        // Keeps transfers made inside the constructor away from the toolbox, because Child is
        // assigned only after the constructor returns. The toolbox is bound to the set right
        // after.
        Host.Constructing = true;
        Child = std::make_unique<TChild>(&Host, &Env, "NONAME1");
        Host.Constructing = false;
        Box.SyncWithChild(Child.get());
        // The toolbox's draw button calls this function. Its result says whether the rectangle is
        // to be taken over.
        Box.SetOutlineCropRect([this](TChild& c, TRect& r) { return OutlineCropRect(Form, c, r); });
    }

    void TearDown() override
    {
        // Unbinds the toolbox while the set still exists, then cuts the connection, so that no
        // later signal can run the lambda on a set that is gone.
        Box.ChildDestroyed(Child.get());
        QObject::disconnect(&Box, &TToolBox::UpdateMenuItemsWanted, nullptr, nullptr);
    }

    // Puts frames straight into the set's internals without any command. List, size and count must
    // therefore be kept in step here by hand before the view is rendered. Each frame's seed is its
    // index, which makes the frames distinguishable by pixel.
    void AddFrames(int n, int w, int h)
    {
        for (int i = 0; i < n; ++i) {
            auto frame = MakeFrame(w, h, i, Child.get());
            Internals(*Child).FList.Add(std::move(frame));
        }
        Internals(*Child).FFrameWidth = w;
        Internals(*Child).FFrameHeight = h;
        Internals(*Child).FFrameCount += n;
        Child->RenderView();
    }

    // Runs `inside` once the dialog is modal; it must close the dialog.
    void WhileShown(std::function<void()> inside)
    {
        // The timer fires only when an event loop runs, here the dialog's own. So this has to be
        // called before the command that opens the dialog, and locals that the steps capture by
        // reference stay alive because that command blocks until the dialog closes.
        QTimer::singleShot(0, &Form, [this, inside] {
            Shown = Form.isVisible() && Form.isModal();
            inside();
            if (Form.isVisible())
                Form.reject();  // never leave a test hanging
        });
    }

    // The set uses the environment and the host, so it is declared after them and destroyed before
    // them.
    TEnvironment Env;
    ToolboxHost Host;
    TToolBox Box;
    TCropForm Form;
    std::unique_ptr<TChild> Child;
    // The texts of the default error boxes shown.
    std::vector<QString> Errors;
    // Declared after the vector it writes to, and so destroyed before it. Error boxes are answered
    // and recorded instead of blocking the test.
    ErrorBoxRecorder Boxes{Errors};
    bool Shown = false;
};

TEST_F(OutlineTest, WithoutFramesTheListIndexErrorEndsTheCommand)
{
    // Values unlike the default, so that any write to the rectangle before the error would show.
    TRect r{1, 2, 3, 4};
    try {
        OutlineCropRect(Form, *Child, r);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (0)");
    }
    EXPECT_EQ(r, (TRect{1, 2, 3, 4}));
    EXPECT_FALSE(Form.isVisible());

    // Through the button the same exception ends as one error box, and the toolbox's fields keep
    // their values.
    Box.IDPB_DrawRect->click();
    EXPECT_EQ(Errors, std::vector<QString>({"List index out of bounds (0)"}));
    EXPECT_TRUE(Box.IDCH_UseBorder->isChecked());
    EXPECT_EQ(Box.IDED_X->text(), "0");
}

TEST_F(OutlineTest, ShowsTheFirstSelectedFrameOrFrameZero)
{
    AddFrames(6, 32, 24);
    const struct {
        std::vector<int> Selected;
        int Shown;
    } cases[] = {{{}, 0}, {{3, 5}, 3}, {{5}, 5}};
    for (const auto& c : cases) {
        Child->DeselectAll();
        for (int i : c.Selected)
            Child->SelectRow(i, true);
        const TXBitmap* expected = Child->List().Frame(c.Shown);
        const TXBitmap* seen = nullptr;
        uint32_t pixel = 0;
        // What the form shows is read while it is open, because it lets go of the frame on
        // closing.
        WhileShown([&] {
            seen = Form.FBitmap;
            pixel = Form.Picture().Pixel(5, 7);
            Form.BitBtn2->click();
        });
        // Opening without a rectangle keeps the picture free of an outline, so the pixel read
        // inside is the frame's own.
        TRect r = kNoRect;
        EXPECT_FALSE(OutlineCropRect(Form, *Child, r));
        EXPECT_TRUE(Shown);
        EXPECT_EQ(seen, expected) << "frame " << c.Shown;
        EXPECT_EQ(pixel, expected->Pixel(5, 7));
        EXPECT_EQ(Form.FBitmap, nullptr);  // not kept once the dialog closed
    }
}

TEST_F(OutlineTest, CancelEscAndTheCloseBoxChangeNothing)
{
    AddFrames(2, 64, 48);
    const std::function<void()> ways[] = {
        [this] { QTest::mouseClick(Form.BitBtn2, Qt::LeftButton); },
        [this] { QTest::keyClick(&Form, Qt::Key_Escape); },
        [this] { Form.close(); },
    };
    for (const auto& leave : ways) {
        WhileShown([&] {
            DragOn(Form, QPoint(10, 10), {QPoint(40, 30)});
            leave();
        });
        // Reset right before the click, so that Modified afterwards speaks for this showing alone.
        Internals(*Child).FModified = false;
        Box.IDPB_DrawRect->click();
        EXPECT_TRUE(Shown);
        EXPECT_FALSE(Form.isVisible());
        EXPECT_TRUE(Box.IDCH_UseBorder->isChecked());
        EXPECT_EQ(Box.IDED_X->text(), "0");
        EXPECT_EQ(Box.IDED_Width->text(), "1");
        EXPECT_TRUE(Child->UseBorder());
        EXPECT_FALSE(Child->Modified());
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(OutlineTest, OkHandsTheRectangleToTheToolbox)
{
    AddFrames(2, 64, 48);
    bool outlinedWholeFrame = false;
    WhileShown([&] {
        // Border 0: the effective rectangle is the whole frame.
        outlinedWholeFrame = Form.GetRect() == TRect{0, 0, 64, 48} && Form.Outline().HasRect() && Form.IDPB_Clear->isEnabled();
        // Every point of the frame is at that rectangle: clear it first.
        Form.IDPB_Clear->click();
        DragOn(Form, QPoint(10, 10), {QPoint(40, 30)});
        QTest::mouseClick(Form.BitBtn1, Qt::LeftButton);
    });
    // Returns only after the dialog has closed; the steps queued above run inside this call.
    Box.IDPB_DrawRect->click();
    EXPECT_TRUE(outlinedWholeFrame);
    EXPECT_EQ(Box.IDED_X->text(), "10");
    EXPECT_EQ(Box.IDED_Y->text(), "10");
    // The toolbox holds width and height, not the right and bottom edges: 40 - 10 and 30 - 10.
    EXPECT_EQ(Box.IDED_Width->text(), "30");
    EXPECT_EQ(Box.IDED_Height->text(), "20");
    // Taking over a rectangle switches the set from cropping by border to cropping by rectangle,
    // which also enables the coordinate fields.
    EXPECT_FALSE(Box.IDCH_UseBorder->isChecked());
    EXPECT_TRUE(Box.IDED_X->isEnabled());
    EXPECT_FALSE(Child->UseBorder());
    EXPECT_EQ(Child->GetCropRect(), (TRect{10, 10, 40, 30}));

    // The next showing starts from that rectangle; Clear then Enter (OK).
    TRect opened;
    WhileShown([&] {
        opened = Form.GetRect();
        Form.IDPB_Clear->click();
        // Return reaches Ok because it is the form's default button.
        QTest::keyClick(&Form, Qt::Key_Return);
    });
    Box.IDPB_DrawRect->click();
    EXPECT_EQ(opened, (TRect{10, 10, 40, 30}));
    // Ok after Clear still counts as an answer: the default rectangle is handed over like any
    // other and replaces the earlier one.
    EXPECT_EQ(Box.IDED_X->text(), "0");
    EXPECT_EQ(Box.IDED_Y->text(), "0");
    EXPECT_EQ(Box.IDED_Width->text(), "1");
    EXPECT_EQ(Box.IDED_Height->text(), "1");
    EXPECT_EQ(Child->GetCropRect(), kNoRect);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(OutlineTest, OkWithoutDrawingReturnsTheDefaultAndAZeroSizedRectangleAsIs)
{
    AddFrames(1, 64, 48);
    TRect r = kNoRect;
    // Ok returns true even when nothing was drawn, so the caller learns that only from the
    // rectangle.
    WhileShown([&] { Form.BitBtn1->click(); });
    EXPECT_TRUE(OutlineCropRect(Form, *Child, r));
    EXPECT_EQ(r, kNoRect);

    WhileShown([&] {
        // r still holds the default, so the form opens without a rectangle and the press starts a
        // new one. Released on the spot it has no size, and it is returned without being widened
        // to a pixel.
        DragOn(Form, QPoint(20, 15), {});
        Form.BitBtn1->click();
    });
    EXPECT_TRUE(OutlineCropRect(Form, *Child, r));
    EXPECT_EQ(r, (TRect{20, 15, 20, 15}));
}

}  // namespace
