#pragma once

#include "frameset/frame_set.h"
#include "tests/support/child_test_access.h"

#include "frameset/undo_stack.h"

// Small steps for driving undo and redo from tests, written as the
// document's own steps must behave: redo and undo of a step that changes
// the stored set both mark it modified (the stack's clean state clears the
// flag again).
class TestRowsStep : public TUndoStep {
public:
    // Steps with the same id merge; -1 never merges.
    TestRowsStep(TChild& child, int32_t noInRow, const QString& text = QStringLiteral("Frames per row"), int id = 1)
        : TUndoStep(text), FChild(child), FOld(child.NoInRow()), FNew(noInRow), FId(id)
    {
    }
    void redo() override { Apply(FNew); }
    void undo() override { Apply(FOld); }
    // Steps on one field merge into one.
    int id() const override { return FId; }
    bool mergeWith(const TUndoStep* other) override
    {
        FNew = static_cast<const TestRowsStep*>(other)->FNew;
        return true;
    }

private:
    void Apply(int32_t value)
    {
        Internals(FChild).FNoInRow = value;
        FChild.MarkUnsaved();
        FChild.RenderView();
    }
    TChild& FChild;
    int32_t FOld, FNew;
    int FId;
};
