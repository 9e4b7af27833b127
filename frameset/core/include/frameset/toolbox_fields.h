#pragma once

#include "frameset/rect.h"

#include <QString>
#include <cstdint>

class TChild;

enum class TToolBoxField { NoInRow, Interval, Border, X, Y, Width, Height };

// The texts and check states of the toolbox's controls, with the
// toolbox's starting values. The toolbox copies its controls into these
// around every call and shows what the call leaves, as the import panel
// does with TImportFields.
struct TToolBoxTexts {
    QString NoInRow = QStringLiteral("9");
    QString Interval = QStringLiteral("25");
    QString Border = QStringLiteral("0");
    QString X = QStringLiteral("0");
    QString Y = QStringLiteral("0");
    QString Width = QStringLiteral("1");
    QString Height = QStringLiteral("1");
    bool UseBorder = true;
    bool Loop = true;
    uint8_t ViewMode = 0;  // the checked view mode button

    QString& Text(TToolBoxField field);
    const QString& Text(TToolBoxField field) const;
    bool operator==(const TToolBoxTexts&) const = default;
};

// The rules of the toolbox's fields against the frame set it shows.
// Numbers are read as the user typed them: a text that is no number ends
// the call with the conversion error, except in the leave rules.
class TToolBoxFields {
public:
    TToolBoxTexts Texts;

    // The fill: the window's settings as texts.
    void Fill(const TChild& child);
    // The apply: Border, No in row, Use Border, X, Y, Width, Height,
    // Interval, Loop and the view mode into the window, in that order, as
    // one undo step. A text that is no number ends it there; the fields
    // read before it are applied. No in row and Interval below 1 are read
    // as 1 and written back. Marks nothing modified.
    void Apply(TChild& child);
    // One spin step of X, Y, Width, Height or Border, from the texts; taken
    // (true) only when the crop stays inside the frame, a border leaving at
    // least 2 pixels each way.
    bool Step(TToolBoxField field, bool up, const TChild& child);
    // The rule run when X, Y, Width, Height or Border is left: the value is
    // first raised to its least, then pulled back into the frame. A text
    // that is no number becomes the window's current value, silently.
    void Leave(TToolBoxField field, const TChild& child);
    // The rectangle outlined in the crop dialog, as X, Y, Width and Height.
    void TakeOutline(const TRect& r);
};
