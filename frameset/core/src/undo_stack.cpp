// The undo stack of a document and the steps it holds.
#include "frameset/undo_stack.h"

#include <algorithm>

// ---------------------------------------------------------------- TUndoStep

TUndoStep::~TUndoStep() = default;

// A group is all or nothing: when a child fails, those it already ran are
// put back, newest first, and the failure goes on to the stack. A put-back
// that fails as well is passed over, so the others still go back.
void TUndoStep::redo()
{
    size_t done = 0;
    try {
        for (; done < FChildren.size(); ++done)
            FChildren[done]->redo();
    } catch (...) {
        while (done-- > 0) {
            try {
                FChildren[done]->undo();
            } catch (...) {
            }
        }
        throw;
    }
}

void TUndoStep::undo()
{
    size_t left = FChildren.size();
    try {
        for (; left > 0; --left)
            FChildren[left - 1]->undo();
    } catch (...) {
        for (; left < FChildren.size(); ++left) {
            try {
                FChildren[left]->redo();
            } catch (...) {
            }
        }
        throw;
    }
}

bool TUndoStep::mergeWith(const TUndoStep*) { return false; }

const TUndoStep* TUndoStep::child(int index) const
{
    return index >= 0 && index < childCount() ? FChildren[size_t(index)].get() : nullptr;
}

// ---------------------------------------------------------------- TUndoStack

namespace {

// Whether `step` may be merged into `last`, the step pushed before it.
bool MayMerge(const TUndoStep* last, const TUndoStep& step)
{
    return last && last->id() != -1 && last->id() == step.id();
}

// Room for one more step, growing by half or more: a long session pushes
// thousands.
void RoomForOne(std::vector<std::unique_ptr<TUndoStep>>& steps)
{
    if (steps.size() == steps.capacity())
        steps.reserve(std::max<size_t>(16, steps.capacity() + steps.capacity() / 2));
}

}  // namespace

TUndoStack::TUndoStack() = default;

TUndoStack::~TUndoStack() = default;

void TUndoStack::push(std::unique_ptr<TUndoStep>&& step)
{
    // Room first: once the step has run, keeping it cannot fail.
    RoomForOne(FOpenGroups.empty() ? FSteps : FOpenGroups.back()->FChildren);
    step->redo();

    if (!FOpenGroups.empty()) {
        std::vector<std::unique_ptr<TUndoStep>>& steps = FOpenGroups.back()->FChildren;
        TUndoStep* last = steps.empty() ? nullptr : steps.back().get();
        if (!MayMerge(last, *step) || !last->mergeWith(step.get()))
            steps.push_back(std::move(step));
        return;
    }

    DropRedoSteps();
    TUndoStep* last = FIndex > 0 ? FSteps[size_t(FIndex) - 1].get() : nullptr;
    // The saved state stays reachable: nothing merges into the step at it.
    if (FIndex != FCleanIndex && MayMerge(last, *step) && last->mergeWith(step.get())) {
        // The step below the index has changed, its text with it.
        emit indexChanged(FIndex);
        return;
    }
    FSteps.push_back(std::move(step));
    SetIndex(FIndex + 1);
}

void TUndoStack::undo()
{
    if (!canUndo())
        return;
    FSteps[size_t(FIndex) - 1]->undo();
    SetIndex(FIndex - 1);
}

void TUndoStack::redo()
{
    if (!canRedo())
        return;
    FSteps[size_t(FIndex)]->redo();
    SetIndex(FIndex + 1);
}

void TUndoStack::clear()
{
    if (FSteps.empty())
        return;
    FOpenGroups.clear();
    FSteps.clear();
    FIndex = 0;
    FCleanIndex = 0;
    emit indexChanged(0);
}

bool TUndoStack::canUndo() const { return FOpenGroups.empty() && FIndex > 0; }

bool TUndoStack::canRedo() const { return FOpenGroups.empty() && FIndex < count(); }

QString TUndoStack::undoText() const { return canUndo() ? FSteps[size_t(FIndex) - 1]->text() : QString(); }

QString TUndoStack::redoText() const { return canRedo() ? FSteps[size_t(FIndex)]->text() : QString(); }

const TUndoStep* TUndoStack::command(int i) const
{
    return i >= 0 && i < count() ? FSteps[size_t(i)].get() : nullptr;
}

void TUndoStack::setClean()
{
    // An open group is no state the set can be saved in.
    if (FOpenGroups.empty())
        FCleanIndex = FIndex;
}

bool TUndoStack::isClean() const { return FOpenGroups.empty() && FCleanIndex == FIndex; }

void TUndoStack::beginMacro(const QString& text)
{
    FOpenGroups.reserve(FOpenGroups.size() + 1);
    auto group = std::make_unique<TUndoStep>(text);
    TUndoStep* open = group.get();
    if (FOpenGroups.empty()) {
        DropRedoSteps();
        FSteps.push_back(std::move(group));
    } else {
        FOpenGroups.back()->FChildren.push_back(std::move(group));
    }
    FOpenGroups.push_back(open);
}

void TUndoStack::endMacro()
{
    if (FOpenGroups.empty())
        return;
    FOpenGroups.pop_back();
    // The outermost group closed: it is done, the index passes it.
    if (FOpenGroups.empty())
        SetIndex(FIndex + 1);
}

void TUndoStack::DropRedoSteps()
{
    while (count() > FIndex)
        FSteps.pop_back();
    if (FCleanIndex > FIndex)
        FCleanIndex = -1;
}

void TUndoStack::SetIndex(int index)
{
    if (index == FIndex)
        return;
    FIndex = index;
    emit indexChanged(index);
}
