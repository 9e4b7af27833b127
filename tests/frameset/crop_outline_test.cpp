// The geometry of outlining a crop rectangle, without the dialog: zones,
// edge and move rules, and what a press off the frame starts.
#include "frameset/crop_outline.h"

#include <gtest/gtest.h>

namespace {

const TRect kNoRect{0, 0, 1, 1};

TEST(CropOutline, ZonesAroundARectangle)
{
    TCropOutline o;
    o.Prepare(64, 48, TRect{10, 10, 40, 30});
    const struct {
        int X, Y;
        TCropZone Zone;
    } cases[] = {
        {7, 7, czTopLeft},     {25, 8, czTop},     {42, 29, czBottomRight}, {25, 20, czMove},
        {50, 50, czNone},      {43, 10, czTopRight}, {7, 30, czBottomLeft}, {25, 33, czBottom},
        {8, 20, czLeft},       {41, 20, czRight},  {6, 20, czNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(o.HitTest(c.X, c.Y), c.Zone) << c.X << "," << c.Y;
        ASSERT_TRUE(o.Hover(c.X, c.Y));
        EXPECT_EQ(o.Zone(), c.Zone);
    }
    // On a rectangle smaller than the tolerance every zone overlaps: the
    // top-left corner wins.
    o.Prepare(64, 48, TRect{10, 10, 12, 12});
    EXPECT_EQ(o.HitTest(11, 11), czTopLeft);
}

TEST(CropOutline, DragsFollowTheZonesRules)
{
    const struct {
        const char* Name;
        int GrabX, GrabY;  // hover and press here
        int ToX, ToY;
        TRect Expected;
    } cases[] = {
        {"left edge past the right one", 10, 20, 45, 20, TRect{39, 10, 40, 30}},
        {"left edge off the frame", 10, 20, -5, 20, TRect{0, 10, 40, 30}},
        {"bottom-left corner above the top", 10, 30, 12, 2, TRect{12, 10, 40, 11}},
        {"right edge past the frame", 40, 20, 90, 20, TRect{10, 10, 64, 30}},
        {"move to the top-left", 20, 20, 5, 5, TRect{0, 0, 30, 20}},
        {"move to the bottom-right", 20, 20, 60, 45, TRect{34, 28, 64, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCropOutline o;
        o.Prepare(64, 48, TRect{10, 10, 40, 30});
        o.Hover(c.GrabX, c.GrabY);
        EXPECT_FALSE(o.Press(c.GrabX, c.GrabY));
        EXPECT_TRUE(o.Drag(c.ToX, c.ToY));
        EXPECT_EQ(o.Rect(), c.Expected);
        EXPECT_EQ(o.RectWidth(), c.Expected.Width());
        EXPECT_FALSE(o.Release());  // not a new rectangle
        EXPECT_TRUE(o.HasRect());
    }
}

TEST(CropOutline, NewRectanglesAndClear)
{
    TCropOutline o;
    o.Prepare(32, 24, kNoRect);
    EXPECT_FALSE(o.HasRect());
    ASSERT_TRUE(o.Press(10, 10));
    EXPECT_TRUE(o.Drag(40, 30));
    EXPECT_EQ(o.Rect(), (TRect{10, 10, 32, 24}));  // stops at the frame's edges
    EXPECT_FALSE(o.HasRect());                     // exists once released
    EXPECT_TRUE(o.Release());
    EXPECT_TRUE(o.HasRect());

    // Up and to the left of the press: one pixel at the press point.
    o.Prepare(32, 24, kNoRect);
    ASSERT_TRUE(o.Press(10, 10));
    o.Drag(2, 3);
    EXPECT_EQ(o.Rect(), (TRect{10, 10, 11, 11}));

    // A press just past the edge starts in the last column; farther out
    // it starts nothing, and its drag changes nothing.
    o.Prepare(32, 24, kNoRect);
    ASSERT_TRUE(o.Press(34, 5));
    EXPECT_EQ(o.Rect(), (TRect{31, 5, 31, 5}));
    o.Prepare(32, 24, kNoRect);
    EXPECT_FALSE(o.Press(36, 5));
    EXPECT_FALSE(o.Drag(10, 10));
    EXPECT_FALSE(o.Release());
    EXPECT_EQ(o.Rect(), kNoRect);
    EXPECT_FALSE(o.HasRect());

    // Clear ends a drag under way.
    o.Prepare(32, 24, TRect{1, 1, 5, 5});
    ASSERT_TRUE(o.Press(20, 20));
    o.Clear();
    EXPECT_FALSE(o.Drag(25, 22));
    EXPECT_EQ(o.Rect(), kNoRect);
    EXPECT_EQ(o.RectWidth(), 1);
    EXPECT_FALSE(o.HasRect());
}

}  // namespace
