// The settings the toolbox edits: read as one value, changed by commands.
#include "frameset/frame_set.h"

#include "frame_set_command.h"

#include <QScopeGuard>
#include <QStringList>

TFrameSetSettings TChild::Settings() const
{
    TFrameSetSettings s;
    // The braces fill the crop by position, so this order must match that of TCropSettings.
    s.Crop = TCropSettings{FBorder, FUseBorder, FCropX, FCropY, FCropWidth, FCropHeight};
    s.NoInRow = FNoInRow;
    s.Interval = FInterval;
    s.Loop = FLoop;
    s.ViewMode = FViewMode;
    return s;
}

// Writes the values as given, without a range check, a redraw or an undo step; ApplySettings is
// the way in that records steps.
void TChild::StoreSettings(const TFrameSetSettings& s)
{
    FBorder = s.Crop.Border;
    FUseBorder = s.Crop.UseBorder;
    FCropX = s.Crop.X;
    FCropY = s.Crop.Y;
    FCropWidth = s.Crop.Width;
    FCropHeight = s.Crop.Height;
    FNoInRow = s.NoInRow;
    // Timer and field are set together: Settings() reads only the field.
    FAnimationTimer.SetInterval(s.Interval);
    FInterval = s.Interval;
    FLoop = s.Loop;
    FViewMode = s.ViewMode;
}

// The setters below pass the current settings with one group replaced, so a value equal to the
// current one adds no step.
void TChild::ApplySettings(const TFrameSetSettings& next)
{
    const TFrameSetSettings now = Settings();
    // One command per group that changes, in the order the toolbox writes
    // them; the view mode comes last, since switching it redraws.
    std::vector<std::pair<QString, TFrameSetSettings>> steps;
    TFrameSetSettings s = now;
    auto step = [&](bool changed, const char* text, auto take) {
        if (!changed)
            return;
        // Changes pile up in s, so a snapshot also holds the groups before it: going from 4 per
        // row without loop to 6 with loop gives (6, off), then (6, on).
        take(s);
        steps.emplace_back(QString::fromLatin1(text), s);
    };
    step(next.Crop != now.Crop, "Crop", [&](TFrameSetSettings& x) { x.Crop = next.Crop; });
    step(next.NoInRow != now.NoInRow, "Frames per row", [&](TFrameSetSettings& x) { x.NoInRow = next.NoInRow; });
    step(next.Interval != now.Interval, "Interval", [&](TFrameSetSettings& x) { x.Interval = next.Interval; });
    step(next.Loop != now.Loop, "Loop", [&](TFrameSetSettings& x) { x.Loop = next.Loop; });
    step(next.ViewMode != now.ViewMode, "View mode", [&](TFrameSetSettings& x) { x.ViewMode = next.ViewMode; });
    // The timer runs at the interval the window holds, changed or not.
    FAnimationTimer.SetInterval(next.Interval);
    if (steps.empty())
        return;

    QStringList texts;
    for (const auto& one : steps)
        texts << one.first;
    BeginChanges(texts.join(QStringLiteral(", ")));
    // Closes the group on a throw from Execute too, so BeginChanges is never left without its
    // EndChanges.
    const auto endGroup = qScopeGuard([this] { EndChanges(); });
    TFrameSetSettings before = now;
    for (const auto& [text, after] : steps) {
        Execute(std::make_unique<TSettingsCommand>(*this, text, before, after));
        // Each command starts from the state the last one left, so reverting it takes back its own
        // group alone.
        before = after;
    }
}

void TChild::SetCrop(const TCropSettings& crop)
{
    TFrameSetSettings s = Settings();
    s.Crop = crop;
    ApplySettings(s);
}

void TChild::SetNoInRow(int32_t value)
{
    TFrameSetSettings s = Settings();
    s.NoInRow = value;
    ApplySettings(s);
}

void TChild::SetInterval(int value)
{
    TFrameSetSettings s = Settings();
    s.Interval = value;
    ApplySettings(s);
}

void TChild::SetLoop(bool on)
{
    TFrameSetSettings s = Settings();
    s.Loop = on;
    ApplySettings(s);
}

void TChild::SetViewMode(uint8_t mode)
{
    TFrameSetSettings s = Settings();
    s.ViewMode = mode;
    ApplySettings(s);
}
