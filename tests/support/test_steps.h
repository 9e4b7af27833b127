#pragma once

#include "frameset/frame_set.h"

#include <QUndoCommand>

// Small steps for driving undo and redo from tests, written as the
// document's own steps must behave: redo and undo of a step that changes
// the stored set both mark it modified (the stack's clean state clears the
// flag again); a step that changes only the display leaves the flag alone.
class TestRowsStep : public QUndoCommand {
public:
    // Steps with the same id merge; -1 never merges.
    TestRowsStep(TChild& child, int32_t noInRow, const QString& text = QStringLiteral("Frames per row"), int id = 1)
        : QUndoCommand(text), FChild(child), FOld(child.FNoInRow), FNew(noInRow), FId(id)
    {
    }
    void redo() override { Apply(FNew); }
    void undo() override { Apply(FOld); }
    // Steps on one field merge into one.
    int id() const override { return FId; }
    bool mergeWith(const QUndoCommand* other) override
    {
        FNew = static_cast<const TestRowsStep*>(other)->FNew;
        return true;
    }

private:
    void Apply(int32_t value)
    {
        FChild.FNoInRow = value;
        FChild.FModified = true;
        FChild.RenderView();
    }
    TChild& FChild;
    int32_t FOld, FNew;
    int FId;
};

class TestViewModeStep : public QUndoCommand {
public:
    TestViewModeStep(TChild& child, uint8_t mode)
        : QUndoCommand(QStringLiteral("View mode")), FChild(child), FOld(child.FViewMode), FNew(mode)
    {
    }
    void redo() override { FChild.SetViewMode(FNew); }
    void undo() override { FChild.SetViewMode(FOld); }

private:
    TChild& FChild;
    uint8_t FOld, FNew;
};
