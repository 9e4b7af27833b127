#pragma once

#include "frameset/bitmap.h"
#include "frameset/frame_list.h"
#include "frameset/frame_set.h"
#include "frameset/frame_set_settings.h"
#include "frameset/import.h"
#include "frameset/undo_stack.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TChild;

// One change of a frame set that can be taken back. TChild::Execute makes
// the change with Apply, outside the stack, and pushes only a command that
// changed something; TUndoStack then calls undo (Revert) and redo
// (Reapply). Each of those two makes its change whole or throws with the
// set as it was, so the stack keeps its index. What follows the change
// (redraws, refreshes) runs through After: a failure there leaves the step
// done and is kept by the document, for the caller to rethrow after the
// stack's call. The modified flag goes back with them to what it was
// before and after the change.
class TFrameSetCommand : public TUndoStep {
public:
    TFrameSetCommand(TChild& child, const QString& text) : TUndoStep(text), FChild(child) {}

    // The change itself, made once; false when it changed nothing.
    virtual bool Apply() = 0;
    // The change made again after an undo.
    virtual void Reapply() = 0;
    virtual void Revert() = 0;

    void redo() final;
    void undo() final;

protected:
    // Runs what follows a change already made; its failure is kept.
    template <class F> void After(F&& f) noexcept
    {
        try {
            f();
        } catch (...) {
            FChild.KeepCommandError(std::current_exception());
        }
    }

    // The view redrawn and the buttons set for rows that changed, each
    // through After, so a failed redraw still leaves the buttons right.
    void AfterRowsShown();

    TChild& FChild;

private:
    friend class TChild;
    void Run(void (TFrameSetCommand::*step)(), bool modified);

    bool FPushing = false;  // the redo of the push: the change is made already
    bool FModifiedBefore = false;
    bool FModifiedAfter = false;
    bool FMarks = false;  // the change itself marked the set modified

public:
    bool Marks() const { return FMarks; }
};

// Sort, Reverse, the rotations, a drag's move and Clear selection: the
// rows' order and selection before and after, by frame.
class TReorderCommand : public TFrameSetCommand {
public:
    // `change` is the command as the window has always run it: it moves
    // the rows, marks the set and redraws.
    TReorderCommand(TChild& child, const QString& text, std::function<void()> change)
        : TFrameSetCommand(child, text), FChange(std::move(change))
    {
    }
    bool Apply() override;
    void Reapply() override;
    void Revert() override;

private:
    void Show(const FrameList::TArrangement& rows);

    std::function<void()> FChange;
    FrameList::TArrangement FBefore, FAfter;
};

// Removing frames: the rows taken out, frames and all, with their old
// indexes, so an undo puts back the very same frames.
class TDeleteFramesCommand : public TFrameSetCommand {
public:
    TDeleteFramesCommand(TChild& child, bool marksModified)
        : TFrameSetCommand(child, QString()), FMarks(marksModified)
    {
    }
    bool Apply() override;
    void Reapply() override;
    void Revert() override;

private:
    bool FMarks;
    std::vector<const TXBitmap*> FFrames;
    FrameList::TakenRows FRows;  // held while the frames are out
};

// Adding frames: the frames are held here while the add is undone.
class TAddFramesCommand : public TFrameSetCommand {
public:
    TAddFramesCommand(TChild& child, std::vector<std::unique_ptr<TXBitmap>> frames);
    bool Apply() override;
    void Reapply() override;
    void Revert() override;

    static QString Caption(size_t count);

private:
    void Insert();

    std::vector<std::unique_ptr<TXBitmap>> FHeld;
    std::vector<const TXBitmap*> FFrames;
    bool FWasEmpty = false;
    int32_t FOldWidth = 0, FOldHeight = 0;
};

// A change of the settings the toolbox edits.
class TSettingsCommand : public TFrameSetCommand {
public:
    TSettingsCommand(TChild& child, const QString& text, const TFrameSetSettings& before,
                     const TFrameSetSettings& after)
        : TFrameSetCommand(child, text), FBefore(before), FAfter(after)
    {
    }
    bool Apply() override;
    void Reapply() override { Show(FAfter); }
    void Revert() override { Show(FBefore); }

private:
    void Show(const TFrameSetSettings& s);

    TFrameSetSettings FBefore, FAfter;
};

// The tiled import's OK: the frames cut from the picture. An undo puts the
// picture with its grid back and the import pending again. The picture is
// not kept: the frames give back their cells, and only the pixels outside
// the cut cells are held here.
class TImportCommand : public TFrameSetCommand {
public:
    struct TCut {
        int32_t Count, FrameWidth, FrameHeight, Rows, NoInRow, X, Y;
    };
    // The view holds the picture without its grid; undo draws the grid of
    // the cut's cells again.
    TImportCommand(TChild& child, const TCut& cut) : TFrameSetCommand(child, QStringLiteral("Import")), FCut(cut) {}
    bool Apply() override;
    void Reapply() override;
    void Revert() override;

private:
    void StoreCounts(const TCut& c);
    // The grid the user saw: its tiles are the cut's cells.
    TImportGrid Grid() const;
    // Columns [first, last) of picture row y that lie in a cut cell.
    std::pair<int64_t, int64_t> CutColumns(int64_t y) const;
    // Takes, or writes back, every pixel outside the cut cells, row by row.
    void TakeRest(const Bitmap& picture);
    void PutRestBack(Bitmap& picture) const;

    TCut FCut, FOld{};
    int FWidth = 0, FHeight = 0;  // the picture's
    std::unique_ptr<uint32_t[]> FRest;
    TXBitmap::TBlockHold FCutOrder;  // frame i was cell i
    FrameList::TakenRows FRows;  // held while the import is undone
};

// What a load or a cut needed for a while and freed goes back to the system
// instead of staying with the heap (the pages the next large image takes
// would otherwise be kept besides).
void GiveBackFreeHeap();

// Writes frames [first, end) back into the cells they were cut from: frame
// i into cell i of a grid of the frames' size, perRow a row, from (x0, y0);
// what lies outside the picture is left out.
void PasteCells(Bitmap& picture, const TXBitmap::TBlockHold& frames, int64_t x0, int64_t y0, int32_t perRow,
                size_t first = 0);
