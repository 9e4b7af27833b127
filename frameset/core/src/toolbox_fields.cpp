/*
 * Moves crop and display settings between a child window and the editable texts of a toolbox. Fill
 * loads the texts from the child, Step and Leave check one edited field against the child's frame
 * size, TakeOutline overwrites the crop texts from a rectangle, and Apply parses the texts back
 * into the child. All of them work on the shared Texts, and the child's settings change only in
 * Apply.
 */
#include "frameset/toolbox_fields.h"

#include "frameset/exception.h"
#include "frameset/field_rules.h"
#include "frameset/frame_set.h"
#include "frameset/utilities.h"

#include <algorithm>

namespace {

QString Num(int64_t v) { return QString::number(v); }

}  // namespace

QString& TToolBoxTexts::Text(TToolBoxField field)
{
    // std::as_const selects the const overload; without it this function would call itself
    // forever. Casting const away is sound because this overload runs only on a non-const object.
    return const_cast<QString&>(std::as_const(*this).Text(field));
}

const QString& TToolBoxTexts::Text(TToolBoxField field) const
{
    switch (field) {
    case TToolBoxField::NoInRow: return NoInRow;
    case TToolBoxField::Interval: return Interval;
    case TToolBoxField::Border: return Border;
    case TToolBoxField::X: return X;
    case TToolBoxField::Y: return Y;
    case TToolBoxField::Width: return Width;
    // Height leaves the switch so that the return below it serves as the common exit and every
    // path yields a reference.
    case TToolBoxField::Height: break;
    }
    return Height;
}

// Overwrites every text, so edits not yet passed to Apply are lost.
void TToolBoxFields::Fill(const TChild& child)
{
    const TFrameSetSettings s = child.Settings();
    Texts.Border = Num(s.Crop.Border);
    Texts.NoInRow = Num(s.NoInRow);
    Texts.UseBorder = s.Crop.UseBorder;
    Texts.X = Num(s.Crop.X);
    Texts.Y = Num(s.Crop.Y);
    Texts.Width = Num(s.Crop.Width);
    Texts.Height = Num(s.Crop.Height);
    Texts.Interval = Num(s.Interval);
    Texts.Loop = s.Loop;
    // Modes above 1 collapse to 2: a stored 5 becomes 2 here, and a later Apply writes that 2
    // back.
    Texts.ViewMode = s.ViewMode <= 1 ? s.ViewMode : 2;
}

void TToolBoxFields::Apply(TChild& child)
{
    // Starting from the current settings keeps the old value of anything not reached when a text
    // fails to parse.
    TFrameSetSettings next = child.Settings();
    try {
        // The order of parsing decides what survives a failure: with a bad Width, the new Border,
        // NoInRow, UseBorder, X and Y are applied, while Height, Interval, Loop and ViewMode keep
        // their old values.
        next.Crop.Border = StrToInt(Texts.Border);
        // The tiled view needs at least one frame per row.
        next.NoInRow = StrToInt(Texts.NoInRow);
        if (const auto least = FieldRule::AtLeast(next.NoInRow, 1)) {
            next.NoInRow = int32_t(*least);
            Texts.NoInRow = Num(*least);
        }
        next.Crop.UseBorder = Texts.UseBorder;
        next.Crop.X = StrToInt(Texts.X);
        next.Crop.Y = StrToInt(Texts.Y);
        next.Crop.Width = StrToInt(Texts.Width);
        next.Crop.Height = StrToInt(Texts.Height);
        // An interval of 0 or less would never tick.
        int32_t interval = StrToInt(Texts.Interval);
        if (const auto least = FieldRule::AtLeast(interval, 1)) {
            interval = int32_t(*least);
            Texts.Interval = Num(*least);
        }
        next.Interval = interval;
    } catch (...) {
        // What was read before the bad text is applied; the rest stays.
        child.ApplySettings(next);
        throw;
    }
    next.Loop = Texts.Loop;
    next.ViewMode = Texts.ViewMode;
    child.ApplySettings(next);
}

// Refuses a step that breaks a limit instead of clamping it: the text stays as it was and the
// result is false. A text that fails to parse throws to the caller.
bool TToolBoxFields::Step(TToolBoxField field, bool up, const TChild& child)
{
    QString& text = Texts.Text(field);
    // Widening before the addition keeps a step up from the largest 32-bit value from overflowing.
    const int64_t v = int64_t(StrToInt(text)) + (up ? 1 : -1);
    // Position and size along the same axis limit each other, so the partner's text is needed for
    // the check.
    const int64_t other = field == TToolBoxField::X       ? StrToInt(Texts.Width)
                          : field == TToolBoxField::Y     ? StrToInt(Texts.Height)
                          : field == TToolBoxField::Width ? StrToInt(Texts.X)
                          : field == TToolBoxField::Height ? StrToInt(Texts.Y)
                                                           : 0;
    const int64_t fw = child.FrameWidth();
    const int64_t fh = child.FrameHeight();
    bool accepted = false;
    switch (field) {
    // With a frame 100 wide and Width 40, X may step from 59 to 60, since 60 + 40 = 100, but not
    // on to 61.
    case TToolBoxField::X: accepted = v >= 0 && v + other <= fw; break;
    case TToolBoxField::Y: accepted = v >= 0 && v + other <= fh; break;
    case TToolBoxField::Width: accepted = v >= 1 && other + v <= fw; break;
    case TToolBoxField::Height: accepted = v >= 1 && other + v <= fh; break;
    // The border counts on both sides and must leave at least 2 in each direction: a 100 by 50
    // frame accepts 24 but refuses 25.
    case TToolBoxField::Border: accepted = v >= 0 && 2 * v <= fw - 2 && 2 * v <= fh - 2; break;
    case TToolBoxField::NoInRow:
    case TToolBoxField::Interval: break;
    }
    if (accepted)
        text = Num(v);
    return accepted;
}

// Corrects a typed value in place where Step would refuse it; only the text changes, not the
// child.
void TToolBoxFields::Leave(TToolBoxField field, const TChild& child)
{
    const int64_t fw = child.FrameWidth();
    const int64_t fh = child.FrameHeight();
    QString& text = Texts.Text(field);
    try {
        if (field == TToolBoxField::Border) {
            // For a 100 by 50 frame, a typed 30 becomes (50 - 2) / 2 = 24, the largest border the
            // smaller side allows.
            const int64_t b = StrToInt(text);
            if (const auto least = FieldRule::AtLeast(b, 0))
                text = Num(*least);
            else if (2 * b > fw - 2 || 2 * b > fh - 2)
                text = Num((std::min(fw, fh) - 2) / 2);
            return;
        }
        const bool isSize = field == TToolBoxField::Width || field == TToolBoxField::Height;
        const bool across = field == TToolBoxField::X || field == TToolBoxField::Width;
        const QString& partnerText = field == TToolBoxField::X       ? Texts.Width
                                     : field == TToolBoxField::Y     ? Texts.Height
                                     : field == TToolBoxField::Width ? Texts.X
                                                                     : Texts.Y;
        const int64_t value = StrToInt(text);
        const int64_t partner = StrToInt(partnerText);
        // Raised first, then pulled back: a negative X is 0 even when
        // Width alone passes the frame's edge.
        if (const auto least = FieldRule::AtLeast(value, isSize ? 1 : 0))
            text = Num(*least);
        else if (const auto fit = FieldRule::EndsWithin(value, partner, across ? fw : fh))
            text = Num(*fit);
    } catch (const Exception&) {
        // Text that is no number: back to what the window uses.
        if (field == TToolBoxField::Border) {
            text = Num(child.Border());
            return;
        }
        // Right and Bottom lie one past the crop, so sizes are plain differences: Left 10 and
        // Right 50 give a Width of 40.
        const TRect r = child.CurrentCropRect();
        text = Num(field == TToolBoxField::X       ? r.Left
                   : field == TToolBoxField::Y     ? r.Top
                   : field == TToolBoxField::Width ? int64_t(r.Right) - r.Left
                                                   : int64_t(r.Bottom) - r.Top);
    }
}

void TToolBoxFields::TakeOutline(const TRect& r)
{
    Texts.X = Num(r.Left);
    Texts.Y = Num(r.Top);
    Texts.Width = Num(int64_t(r.Right) - r.Left);
    Texts.Height = Num(int64_t(r.Bottom) - r.Top);
}
