// The rules of the toolbox's fields, without a window: leave rules, spin
// steps, the apply and the fill. The import panel checks its extents with
// the same building blocks in the other order; the first table holds the
// cases where that shows.
#include "tests/support/child_test_access.h"

#include "frameset/exception.h"
#include "frameset/import.h"
#include "frameset/toolbox_fields.h"

#include <gtest/gtest.h>

namespace {

// A set whose frames are w by h (no frames needed for the rules).
void SizeFrames(TChild& child, int w, int h)
{
    Internals(child).FFrameWidth = w;
    Internals(child).FFrameHeight = h;
}

struct TOrderCase {
    TToolBoxField Field;
    TImportField ImportField;
    const char *X, *Y, *Width, *Height;  // texts of the four extents
    const char* ToolBox;  // the field after the toolbox's leave rule
    const char* Import;   // the field after the import's check
};

// Frames (and the imported picture) of 32 by 24.
const TOrderCase kOrderCases[] = {
    // A negative X with a Width past the edge: raised first, or pulled back first.
    {TToolBoxField::X, TImportField::X, "-5", "0", "42", "1", "0", "-10"},
    {TToolBoxField::Y, TImportField::Y, "0", "-5", "1", "30", "0", "-6"},
    // A Width of 0 beyond the edge.
    {TToolBoxField::Width, TImportField::Width, "40", "0", "0", "1", "1", "-8"},
    {TToolBoxField::Height, TImportField::Height, "0", "30", "1", "0", "1", "-6"},
    // Where only one rule fires, both agree.
    {TToolBoxField::X, TImportField::X, "-5", "0", "10", "1", "0", "0"},
    {TToolBoxField::X, TImportField::X, "30", "0", "10", "1", "22", "22"},
    {TToolBoxField::Width, TImportField::Width, "0", "0", "0", "1", "1", "1"},
    {TToolBoxField::Width, TImportField::Width, "5", "0", "40", "1", "27", "27"},
    {TToolBoxField::Height, TImportField::Height, "0", "-4", "1", "40", "28", "28"},
    {TToolBoxField::Y, TImportField::Y, "0", "12", "1", "12", "12", "12"},
};

TEST(ToolBoxFields, LeaveRulesAndImportChecksDifferOnlyInTheirOrder)
{
    for (const TOrderCase& c : kOrderCases) {
        SCOPED_TRACE(std::string(c.X) + " " + c.Y + " " + c.Width + " " + c.Height);
        TChild child(nullptr, nullptr, "NONAME1");
        SizeFrames(child, 32, 24);
        TToolBoxFields box;
        box.Texts.X = c.X, box.Texts.Y = c.Y, box.Texts.Width = c.Width, box.Texts.Height = c.Height;
        box.Leave(c.Field, child);
        EXPECT_EQ(box.Texts.Text(c.Field), c.ToolBox);

        TChild importing(nullptr, nullptr, "NONAME1");
        Internals(importing).FImage.SetSize(32, 24);
        TImport import(importing);
        import.Fields.X = c.X, import.Fields.Y = c.Y, import.Fields.Width = c.Width, import.Fields.Height = c.Height;
        import.CheckField(c.ImportField);
        const QString& checked = c.ImportField == TImportField::X       ? import.Fields.X
                                 : c.ImportField == TImportField::Y     ? import.Fields.Y
                                 : c.ImportField == TImportField::Width ? import.Fields.Width
                                                                        : import.Fields.Height;
        EXPECT_EQ(checked, c.Import);
    }
}

TEST(ToolBoxFields, BorderLeaveRule)
{
    const struct {
        int W, H;
        const char *Typed, *Expected;
    } cases[] = {
        {100, 20, "30", "9"},  // the height limits it
        {100, 20, "9", "9"},
        {100, 20, "-3", "0"},
        {0, 0, "0", "-1"},  // no frames yet: (0 - 2) div 2
        {7, 9, "3", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        TChild child(nullptr, nullptr, "NONAME1");
        SizeFrames(child, c.W, c.H);
        TToolBoxFields box;
        box.Texts.Border = c.Typed;
        box.Leave(TToolBoxField::Border, child);
        EXPECT_EQ(box.Texts.Border, c.Expected);
    }
}

// A text that is no number goes back to what the window uses, silently.
TEST(ToolBoxFields, LeaveRuleOfATextThatIsNoNumber)
{
    TChild child(nullptr, nullptr, "NONAME1");
    SizeFrames(child, 32, 24);
    TCropSettings crop;
    crop.UseBorder = false;
    crop.X = 3, crop.Y = 4, crop.Width = 10, crop.Height = 11;
    child.SetCrop(crop);
    const std::pair<TToolBoxField, const char*> cases[] = {
        {TToolBoxField::X, "3"}, {TToolBoxField::Y, "4"}, {TToolBoxField::Width, "10"}, {TToolBoxField::Height, "11"}};
    for (const auto& [field, expected] : cases) {
        TToolBoxFields box;
        box.Texts.Text(field) = "x1";
        box.Leave(field, child);
        EXPECT_EQ(box.Texts.Text(field), expected);
    }
    // A bad partner counts too.
    TToolBoxFields box;
    box.Texts.X = "5";
    box.Texts.Width = "";
    box.Leave(TToolBoxField::X, child);
    EXPECT_EQ(box.Texts.X, "3");

    Internals(child).FBorder = 6;
    box.Texts.Border = "$";
    box.Leave(TToolBoxField::Border, child);
    EXPECT_EQ(box.Texts.Border, "6");
}

TEST(ToolBoxFields, SpinStepsStayInsideTheFrame)
{
    const struct {
        TToolBoxField Field;
        bool Up;
        const char *X, *Width, *Border;
        bool Taken;
        const char* After;
    } cases[] = {
        {TToolBoxField::X, false, "0", "5", "0", false, "0"},
        {TToolBoxField::X, true, "4", "5", "0", true, "5"},
        {TToolBoxField::X, true, "5", "5", "0", false, "5"},  // X + Width at the frame's edge
        {TToolBoxField::Width, true, "2", "8", "0", false, "8"},
        {TToolBoxField::Width, false, "2", "1", "0", false, "1"},
        {TToolBoxField::Width, true, "2", "7", "0", true, "8"},
        {TToolBoxField::Border, true, "0", "1", "4", false, "4"},  // 2 * 5 > 10 - 2
        {TToolBoxField::Border, true, "0", "1", "3", true, "4"},
        {TToolBoxField::Border, false, "0", "1", "0", false, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.X) + " " + c.Width + " " + c.Border);
        TChild child(nullptr, nullptr, "NONAME1");
        SizeFrames(child, 10, 10);
        TToolBoxFields box;
        box.Texts.X = c.X, box.Texts.Width = c.Width, box.Texts.Border = c.Border;
        EXPECT_EQ(box.Step(c.Field, c.Up, child), c.Taken);
        EXPECT_EQ(box.Texts.Text(c.Field), c.After);
    }
    // A partner that is no number ends the step before anything changes.
    TChild child(nullptr, nullptr, "NONAME1");
    SizeFrames(child, 10, 10);
    TToolBoxFields box;
    box.Texts.X = "0";
    box.Texts.Width = "w";
    EXPECT_THROW(box.Step(TToolBoxField::X, false, child), Exception);
    EXPECT_EQ(box.Texts.X, "0");
}

TEST(ToolBoxFields, ApplyIsOneUndoStepAndMarksNothing)
{
    TChild child(nullptr, nullptr, "NONAME1");
    TToolBoxFields box;
    box.Fill(child);
    box.Texts.Border = "2";
    box.Texts.NoInRow = "0";  // read as 1 and written back
    box.Texts.Interval = "-4";
    box.Texts.ViewMode = 1;
    box.Apply(child);
    EXPECT_EQ(child.Border(), 2);
    EXPECT_EQ(child.NoInRow(), 1);
    EXPECT_EQ(box.Texts.NoInRow, "1");
    EXPECT_EQ(child.Interval(), 1);
    EXPECT_EQ(box.Texts.Interval, "1");
    EXPECT_EQ(child.ViewMode(), 1);
    EXPECT_FALSE(child.Modified());
    ASSERT_EQ(child.UndoStack()->count(), 1);
    EXPECT_EQ(child.UndoStack()->undoText(), "Crop, Frames per row, Interval, View mode");
    child.UndoStack()->undo();
    EXPECT_EQ(child.Settings(), TFrameSetSettings());
}

// A text that is no number ends the apply there: what was read before it
// is in the window, the rest is not.
TEST(ToolBoxFields, ApplyStopsAtATextThatIsNoNumber)
{
    TChild child(nullptr, nullptr, "NONAME1");
    TToolBoxFields box;
    box.Fill(child);
    box.Texts.Border = "3";
    box.Texts.NoInRow = "4";
    box.Texts.UseBorder = false;
    box.Texts.X = "1";
    box.Texts.Interval = "fast";
    box.Texts.Loop = false;
    box.Texts.ViewMode = 2;
    EXPECT_THROW(box.Apply(child), Exception);
    EXPECT_EQ(child.Border(), 3);
    EXPECT_EQ(child.NoInRow(), 4);
    EXPECT_FALSE(child.UseBorder());
    EXPECT_EQ(child.CropX(), 1);
    EXPECT_EQ(child.Interval(), 25);
    EXPECT_TRUE(child.Loop());
    EXPECT_EQ(child.ViewMode(), 0);

    box.Texts.Interval = "30";
    box.Texts.Y = " $A";  // blanks and hexadecimal digits read as ever
    box.Apply(child);
    EXPECT_EQ(child.CropY(), 10);
    EXPECT_EQ(child.Interval(), 30);
    EXPECT_FALSE(child.Loop());
    EXPECT_EQ(child.ViewMode(), 2);
}

TEST(ToolBoxFields, FillShowsTheWindowsSettings)
{
    TChild child(nullptr, nullptr, "NONAME1");
    TToolBoxFields box;
    box.Fill(child);
    TToolBoxTexts fresh;
    fresh.NoInRow = "7";  // the window's default, not the toolbox's
    EXPECT_EQ(box.Texts, fresh);

    Internals(child).FViewMode = 5;  // any mode past 1 shows as Preview
    Internals(child).FCropWidth = -3;
    box.Fill(child);
    EXPECT_EQ(box.Texts.ViewMode, 2);
    EXPECT_EQ(box.Texts.Width, "-3");

    box.TakeOutline(TRect{2, 3, 12, 8});
    EXPECT_EQ(box.Texts.X, "2");
    EXPECT_EQ(box.Texts.Y, "3");
    EXPECT_EQ(box.Texts.Width, "10");
    EXPECT_EQ(box.Texts.Height, "5");
}

}  // namespace
