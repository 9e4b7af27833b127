/*
 * Steps the animation of a four-frame set and reads from the pixels of its picture which frame
 * each step shows. Most tests start the animation, call the timer step directly and compare the
 * frame numbers with a list, so they need no real time; one runs the timer through the event loop.
 * Starting swaps the tiled picture for a white one of a single frame's size, and the position, the
 * selection and the environment's flags then decide what each step draws.
 */
#include "tests/support/frame_fixtures.h"
#include "tests/support/child_test_access.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {
class Animation : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddMarkedFrames(child, 4, 32, 32);
        child.RenderView();
    }
    // The frame index the animation view shows now (read from its pixels).
    int Shown() const
    {
        // The frame number sits in bits 16 to 23 of a marked pixel. White has 255 there, so it is
        // tested first and gives -1: no frame drawn yet.
        const uint32_t p = child.Image().Pixel(10, 10);
        return p == Bitmap::White ? -1 : int((p >> 16) & 0xFF);
    }
    std::vector<int> Ticks(int n)
    {
        std::vector<int> shown;
        for (int i = 0; i < n; ++i) {
            child.AnimationTimerTimer();
            shown.push_back(Shown());
        }
        return shown;
    }

    // The set is given the addresses of the host and the environment, so both must be declared
    // before it and outlive it.
    ChildHost host;
    TEnvironment env;
    TChild child{&host, &env, "x"};
};
}  // namespace

TEST_F(Animation, StartShowsWhiteFramePictureThenFramesInOrder)
{
    child.SetAnimating(true);
    EXPECT_TRUE(child.Animating());
    EXPECT_EQ(child.Image().Width(), 32);
    EXPECT_EQ(child.Image().Height(), 32);
    EXPECT_EQ(Shown(), -1);
    EXPECT_TRUE(child.AnimationTimer().Running());
    EXPECT_EQ(child.AnimationTimer().Interval(), 25);
    EXPECT_EQ(Ticks(6), (std::vector<int>{0, 1, 2, 3, 0, 1}));
}

TEST_F(Animation, SelectedFramesAreSkippedUnlessFullSequence)
{
    child.SelectRow(1, true);
    child.SelectRow(2, true);
    child.SetAnimating(true);
    EXPECT_EQ(Ticks(4), (std::vector<int>{0, 3, 0, 3}));

    env.AnimateFullSequence = true;
    // The flag is read at every step and needs no restart. The last step showed 3, so the full
    // sequence begins at 0.
    EXPECT_EQ(Ticks(4), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Animation, AllSelectedFreezesThenGoesOnFromWhereItWas)
{
    child.SetAnimating(true);
    EXPECT_EQ(Ticks(2), (std::vector<int>{0, 1}));
    for (int i = 0; i < 4; ++i)
        child.SelectRow(i, true);
    EXPECT_EQ(Ticks(3), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(child.AnimIndex(), 2);
    child.SelectRow(0, true);
    child.SelectRow(3, false);
    // From position 2 the search passes the still selected frame 2 and finds 3; the next one goes
    // round past 0, 1 and 2 to 3 again.
    EXPECT_EQ(Ticks(2), (std::vector<int>{3, 3}));
}

TEST_F(Animation, LoopFlagIsNotReadAndRestartBeginsAtZero)
{
    Internals(child).FLoop = false;
    child.SetAnimating(true);
    EXPECT_EQ(Ticks(5), (std::vector<int>{0, 1, 2, 3, 0}));
    child.SetAnimating(false);
    EXPECT_FALSE(child.AnimationTimer().Enabled());
    EXPECT_EQ(child.Image().Width(), 128);  // tiled view again
    child.SetAnimating(true);
    EXPECT_EQ(Ticks(1), (std::vector<int>{0}));
}

TEST_F(Animation, CroppedModeReplacesOnlyTheCropRectangle)
{
    Internals(child).FBorder = 4;
    child.SetViewMode(1);
    child.SetAnimating(true);
    child.AnimationTimerTimer();
    // A border of 4 on a 32-pixel frame leaves rows and columns 4 to 27, as 32 - 4 = 28 is the
    // first one cut off. The white start picture stays outside.
    EXPECT_EQ(child.Image().Pixel(3, 3), Bitmap::White);
    EXPECT_EQ(child.Image().Pixel(4, 4), Marked(0, 4, 4));
    EXPECT_EQ(child.Image().Pixel(27, 27), Marked(0, 27, 27));
    EXPECT_EQ(child.Image().Pixel(28, 28), Bitmap::White);
}

TEST_F(Animation, IntervalChangesReachTheRunningTimer)
{
    child.SetAnimating(true);
    child.SetInterval(500);
    EXPECT_EQ(child.AnimationTimer().Interval(), 500);
    EXPECT_TRUE(child.AnimationTimer().Running());
    // An interval of 0 leaves the enabled timer idle.
    child.SetInterval(0);
    EXPECT_TRUE(child.AnimationTimer().Enabled());
    EXPECT_FALSE(child.AnimationTimer().Running());
    // A redraw while running clears the picture and re-arms the period.
    Internals(child).FInterval = 40;
    // The field was written past its setter, so only this redraw can hand the 40 to the timer.
    child.RenderView();
    EXPECT_EQ(Shown(), -1);
    EXPECT_EQ(child.AnimationTimer().Interval(), 40);
}

TEST_F(Animation, RealTimerTicksThroughTheEventLoop)
{
    // The set's ticks run its step, as its window connects them.
    QObject::connect(&child.Notices(), &TFrameSetNotices::AnimationTick, [this] { child.AnimationTimerTimer(); });
    child.SetInterval(5);
    child.SetAnimating(true);
    QElapsedTimer clock;
    clock.start();
    // The position is the frame due next, so 2 means two ticks came. The 5-second limit ends the
    // loop if the timer stays silent.
    while (child.AnimIndex() < 2 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(child.AnimIndex(), 2);
}

TEST_F(Animation, DeletionWhileRunningNeverShowsAGoneFrame)
{
    child.SetAnimating(true);
    EXPECT_EQ(Ticks(3), (std::vector<int>{0, 1, 2}));  // next would be row 3
    child.SelectRow(2, true);
    child.SelectRow(3, true);
    child.DeleteSelected();
    EXPECT_TRUE(child.Animating());
    EXPECT_TRUE(child.AnimationTimer().Enabled());
    ASSERT_EQ(child.FrameCount(), 2);
    // Position 3 is gone with two frames left; the step lands on row 1, the last one, and then
    // goes round.
    EXPECT_EQ(Ticks(3), (std::vector<int>{1, 0, 1}));

    for (int i = 0; i < 2; ++i)
        child.SelectRow(i, true);
    child.DeleteSelected();
    EXPECT_FALSE(child.Animating());
    EXPECT_FALSE(child.AnimationTimer().Enabled());
    child.AnimationTimerTimer();  // a tick already queued does nothing harmful
    EXPECT_EQ(child.Image().Width(), 1);
}

TEST_F(Animation, EmptySetDoesNotStart)
{
    TChild empty(&host, &env, "e");
    empty.SetAnimating(true);
    EXPECT_FALSE(empty.Animating());
    EXPECT_FALSE(empty.AnimationTimer().Enabled());
}

// Export and save draw the tiled view into the picture; afterwards the
// running animation must show its own one-frame picture again.
TEST_F(Animation, SaveOrExportWhileRunningKeepsTheOneFramePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"save", [&] { child.SaveToFile(dir.filePath("set.qrn")); }},
        {"export", [&] { child.ExportImage(dir.filePath("sheet.bmp")); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        child.SetAnimating(true);
        EXPECT_EQ(Ticks(2), (std::vector<int>{0, 1}));
        command();
        EXPECT_TRUE(child.Animating());
        EXPECT_EQ(child.Image().Width(), 32);
        EXPECT_EQ(child.Image().Height(), 32);
        EXPECT_EQ(Shown(), -1);
        // The command keeps the position: 0 and 1 came before it, so 2 and 3 follow, although the
        // picture itself was cleared to white.
        EXPECT_EQ(Ticks(2), (std::vector<int>{2, 3}));
        child.SetAnimating(false);
    }
}
