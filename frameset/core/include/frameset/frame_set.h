#pragma once

#include "frameset/bitmap.h"
#include "frameset/child_host.h"
#include "frameset/environment.h"
#include "frameset/frame_set_settings.h"
#include "frameset/frame_list.h"
#include "frameset/frame_set_notices.h"
#include "frameset/import.h"
#include "frameset/rect.h"
#include "frameset/timer.h"
#include "frameset/undo_stack.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <memory>

class TFrameSetCommand;
struct TProjectFile;

// Rows taken out of the list during a drag, in list order (not owned).
class TSelected {
public:
    void Clear();

    std::vector<std::unique_ptr<TXBitmap>> Frames;
    uint16_t Count = 0;
};

// Enabled states of the frame list's tool buttons, read by the window.
struct TListButtons {
    bool Sort = true, Reverse = true, BackOne = true, BackX = true, ForwardX = true, ForwardOne = true;
    bool Delete = false, ClearSelection = false;
};

// The document of one frame-set window: frames, settings, view image and
// operations. The window (TChildWindow) is a view over it: it hears of
// changes through Notices(), and answers what the set must ask of the
// outside through ChildHost.
//
// Its state is its own: every change goes through a method here, and each
// change a user can take back is one command on UndoStack(), which applies
// it when pushed. A method that changes the set marks it modified where the
// program always has, and notifies the host.
class TChild {
public:
    TChild(ChildHost* host, const TEnvironment* environment, const QString& caption);
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // --- frame set
    // Loads the files (one frame each) and adds them as AddFrames does. A
    // file that fails ends the command; the frames loaded before it stay.
    void AddBitmapFiles(const QStringList& fileNames);
    // "Add N frames": appends the frames (in sorted mode each at its sorted
    // place), takes the set's size from row 0 when it was empty, marks the
    // set modified, and runs the toolbox's apply and the redraw.
    void AddFrames(std::vector<std::unique_ptr<TXBitmap>> frames);
    // Removes the selected frames ("Delete N frames"); an undo brings back
    // the same frames. Leaves the modified flag as it is. Returns how many
    // went.
    int DeleteSelected();
    void UpdateButtons();
    void SetFileName(const QString& path);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    // --- the frame list's commands. Each ends with the redraw and the
    // button refresh; one that changes the set marks it modified.
    void SortFrames();
    void ReverseFrames();
    // Back one (first frame to the end) or Forward one (last to the front).
    void RotateOne(bool back);
    // Back or Forward by a typed count, modulo the frame count; zero and
    // negative counts move nothing.
    void RotateBySteps(bool back, int32_t steps);
    void ClearSelection();
    // The Delete command: DeleteSelected, marking the set modified when a
    // frame went.
    int DeleteSelection();
    // The frames in row order; a drag's placeholder row is none of them.
    std::vector<const TXBitmap*> FrameOrder() const;

    // --- moving the selected frames with the right button. Rows are list
    // rows under the pointer, -1 for none; the window checks the buttons.
    void DeselectAll();
    // Press on a row: starts a drag (false while animating or on no row). A
    // row outside the selection becomes the selection alone.
    bool DragPress(int32_t row);
    // Keeps the placeholder row directly above the hovered unselected row.
    void DragMove(int32_t row);
    // Release over a row ("Move frames"): the selected frames go in before
    // it (at the end for -1), keep their order and stay selected; a move
    // that changed the order marks the set modified. The drag ends and the
    // view is redrawn also when this fails part way.
    void DragDrop(int32_t row);
    // Ends a drag that lost the mouse: the placeholder goes, nothing moves.
    void DragCancel();
    bool Dragging() const { return FDragging; }
    int32_t Placeholder() const { return FPlaceholder; }
    int32_t DropIndex() const { return FDropIndex; }

    // --- settings the toolbox edits. Each setter is one command when it
    // changes a value ("Crop", "Frames per row", "Interval", "Loop", "View
    // mode"); none marks the set modified.
    TFrameSetSettings Settings() const;
    // The toolbox's apply: every changed group in one undo step. Only a
    // change of view mode redraws (as SetViewMode); the rest is drawn by
    // whoever asked for it.
    void ApplySettings(const TFrameSetSettings& next);
    void SetCrop(const TCropSettings& crop);
    void SetNoInRow(int32_t value);
    void SetInterval(int value);
    void SetLoop(bool on);
    void SetViewMode(uint8_t mode);
    // For tools that build a set with no user to take anything back: the
    // settings as given, no undo step, nothing redrawn.
    void LoadSettings(const TFrameSetSettings& s) { StoreSettings(s); }
    // Moves every frame of `from` to the end of this set (in sorted mode
    // each to its sorted place), as loading does: no undo step for either
    // set, nothing redrawn. An empty set takes `from`'s frame size.
    void TakeFrames(TChild& from);

    // --- view
    TRect GetCropRect();
    // The rectangle GetCropRect would give, leaving CropRect() alone.
    TRect CurrentCropRect() const;
    // The rectangle GetCropRect computed last (the preview outlines').
    TRect CropRect() const { return FCropRect; }
    void RenderView();
    // The tiled view of the current mode, also while the animation runs:
    // what export and save write. RenderView afterwards restores the screen.
    void RenderTiledView();
    // Frames per row as the layout uses it: never below 1.
    int TilesPerRow() const { return FNoInRow < 1 ? 1 : FNoInRow; }
    void ClearImage();
    void DrawCropOutlines(bool refresh, bool useLast);
    void ExportImage(const QString& path);
    // Writes the frames of one lap of the animation, each as the view
    // mode crops it, with FInterval as delay and FLoop, as an animated GIF
    // or WebP by the path's extension.
    void ExportAnimation(const QString& path);
    std::vector<int> AnimationOrder() const;

    // --- project file
    void Save();
    void SaveToFile(const QString& path);
    void LoadFromFile(const QString& path);
    // Cuts FFrameCount frames from the view's picture into the list and
    // names them in the order they were cut. When it fails, the list is as
    // it was and the picture's pixels inside the cells too. `outlined`, when
    // given and true, says the cells still show the import grid's outlines:
    // they are erased as the cells are cut, and it turns false once the
    // cells show none (also when the cut fails afterwards).
    TXBitmap::TBlockHold SliceImage(int x0, int y0, bool* outlined = nullptr);
    // RenderView after an import's cut, which may have drawn the view
    // itself while the pixels were at hand: then only shown, when nothing
    // the view depends on has changed since.
    void RenderViewAfterCut();

    // --- animation
    void SetAnimating(bool on);
    // One step of the animation: the next frame (skipping the selected ones
    // unless the whole sequence plays). The timer's ticks come as
    // Notices().AnimationTick; whoever shows the set runs this for each.
    void AnimationTimerTimer();

    // --- the changes a user can take back, newest last. An undo or redo
    // that fails throws with the set as it was, and the stack keeps its
    // index; a failure after the step's change (a redraw, a refresh) is
    // kept instead, the step done, and the caller collects it here (null
    // when none).
    // Steps are kept until the stack is cleared (a load); memory is their
    // only bound: a reorder keeps an arrangement, a delete its frames.
    TUndoStack* UndoStack() const { return FUndoStack.get(); }
    std::exception_ptr TakeCommandError();
    // The commands executed until the matching EndChanges are one undo
    // step named `text` (an outer group's name wins); a group in which
    // nothing changed leaves no step.
    void BeginChanges(const QString& text);
    void EndChanges();
    // Whether the set differs from the state last saved or loaded, as the
    // undo stack tells: false at its clean index, else true when a step
    // between there and the current index marked the set (a view-mode
    // step does not), or when the clean state can no longer be reached.
    bool ModifiedByStack() const;

    // --- modified flag and file name, as the file commands set them.
    bool Modified() const { return FModified; }
    // The set is as its file now (Open, Save, Save As): unmodified.
    void MarkSaved() { WriteModified(false); }
    // The Add command's frames are not in the file yet: modified.
    void MarkUnsaved() { WriteModified(true); }
    // A toolbox field was typed in or clicked: modified, with no undo step
    // (the change reaches the set, as its own step, by the toolbox's Set).
    void NoteSettingsEdited() { WriteModified(true); }
    // After a step was done, undone or redone: modified as ModifiedByStack
    // tells.
    void TakeModifiedFromStack() { WriteModified(ModifiedByStack()); }
    bool HasFileName() const { return FHasFileName; }
    void SetHasFileName(bool on) { FHasFileName = on; }
    const QString& FilePath() const { return FFilePath; }
    const QString& Title() const { return FTitle; }
    // The name the frames of a tiled import take; SetFileName sets it from
    // the file's name.
    void SetTitle(const QString& title) { FTitle = title; }

    // --- read access to the state
    int32_t FrameCount() const { return FFrameCount; }
    int32_t FrameWidth() const { return FFrameWidth; }
    int32_t FrameHeight() const { return FFrameHeight; }
    uint8_t ViewMode() const { return FViewMode; }
    int32_t NoInRow() const { return FNoInRow; }
    bool UseBorder() const { return FUseBorder; }
    int32_t Border() const { return FBorder; }
    int32_t CropX() const { return FCropX; }
    int32_t CropY() const { return FCropY; }
    int32_t CropWidth() const { return FCropWidth; }
    int32_t CropHeight() const { return FCropHeight; }
    int32_t Interval() const { return FInterval; }
    bool Loop() const { return FLoop; }
    bool Animating() const { return FAnimating; }
    int32_t AnimIndex() const { return FAnimIndex; }
    int32_t RowCount() const { return FRowCount; }
    // The names a save writes: the texts of the first FrameCount rows.
    QStringList Names() const;
    const TSelected& Selected() const { return *FSelected; }

    // --- the tiled import: its field texts and rules, and its state
    // (changed by the import). The import panel copies the texts to and
    // from its widgets around every call.
    TImport& Import() { return FImport; }
    const TImport& Import() const { return FImport; }
    bool ImportPending() const { return FImportPending; }
    bool OutlinesShown() const { return FOutlinesShown; }
    int32_t ImportX() const { return FImportX; }
    int32_t ImportY() const { return FImportY; }
    int32_t ImportWidth() const { return FImportWidth; }
    int32_t ImportHeight() const { return FImportHeight; }
    int32_t ImportNoInRow() const { return FImportNoInRow; }
    int32_t ImportNoOfRows() const { return FImportNoOfRows; }

    ChildHost* Host() const { return FHost; }
    // The signals the views connect to.
    TFrameSetNotices& Notices() const { return FNotices; }
    const TEnvironment& Environment() const { return *FEnvironment; }

    // --- what the views show: the frame list (rows, order, selection),
    // the view image, the animation timer and the list buttons' states.
    const FrameList& List() const { return FList; }
    const Bitmap& Image() const { return FImage; }
    const TTimer& AnimationTimer() const { return FAnimationTimer; }
    const TListButtons& Buttons() const { return FButtons; }

    // --- the list view's selection as the user changes it: no undo step,
    // the modified flag as it is. The list view follows the list's notice.
    void SelectRow(int32_t row, bool on);
    // Rows first..last of each span, clipped to the list; the deselected
    // spans go first, and the list tells its views once at the end.
    struct TRowSpan {
        int32_t First = 0, Last = -1;
    };
    void ChangeSelection(const std::vector<TRowSpan>& deselected, const std::vector<TRowSpan>& selected);
    // The Environment Options' automatic sort: on re-sorts the rows at once
    // (stable, by name) and clears the selection; off keeps the order. No
    // undo step, the modified flag as it is.
    void SetAutoSort(bool on);

private:
    friend class TImport;
    // A frame draws itself into its set's view image.
    friend class TXBitmap;
    friend class TReorderCommand;
    friend class TDeleteFramesCommand;
    friend class TAddFramesCommand;
    friend class TSettingsCommand;
    friend class TImportCommand;
    friend class TFrameSetCommand;
    friend void LoadProject(TChild& child, const QString& path, TProjectFile file);
    // Tests and benchmarks build states no command makes (tests/support).
    friend struct TChildTestAccess;

    // What the views show; built first and gone last, after every frame
    // and command that refers to them.
    mutable TFrameSetNotices FNotices;
    FrameList FList;
    Bitmap FImage;
    TTimer FAnimationTimer;
    TListButtons FButtons;

    // --- state, defaults of a new window
    QString FFilePath;
    QString FTitle;
    bool FHasFileName = false;
    std::unique_ptr<TSelected> FSelected;
    bool FDragging = false;
    int32_t FPlaceholder = -1;
    int32_t FDropIndex = 0;
    int32_t FAnimIndex = 0;
    bool FAnimating = false;
    int32_t FFrameCount = 0;
    bool FModified = false;
    int32_t FFrameWidth = 0, FFrameHeight = 0;
    uint8_t FViewMode = 0;
    int32_t FNoInRow = 7;
    bool FUseBorder = true;
    int32_t FBorder = 0;
    int32_t FCropX = 0, FCropY = 0, FCropWidth = 1, FCropHeight = 1;
    int32_t FInterval = 25;
    bool FLoop = true;
    TRect FCropRect;
    int32_t FImportX = 0, FImportY = 0, FImportHeight = 0, FImportWidth = 0, FImportNoInRow = 0, FImportNoOfRows = 0;
    bool FOutlinesShown = false;
    bool FImportPending = false;
    TImport FImport{*this};
    int32_t FRowCount = 0;
    // The names a load hands to the cut; released once the frames hold them.
    QStringList FNames;
    // What a cut that drew the cropped view drew it for.
    struct TCutView {
        bool Drawn = false;
        TRect Crop;
        int32_t Count = 0, Width = 0, Height = 0, PerRow = 0;
    } FCutView;
    bool CutViewCurrent() const;

    // The one writer of FModified.
    void WriteModified(bool on) { FModified = on; }
    // Applies a command and pushes it, or drops it when it changed nothing.
    void Execute(std::unique_ptr<TFrameSetCommand> command);
    // Execute's own part, without the errors its step kept.
    void Push(std::unique_ptr<TFrameSetCommand> command);
    void KeepCommandError(std::exception_ptr error);
    void StoreSettings(const TFrameSetSettings& s);
    // The view mode switch: redraws only when the mode really changes.
    void SwitchViewMode(uint8_t mode);

    // Takes the selected rows into FSelected; FDropIndex becomes target less
    // one for every taken row above it.
    void TakeSelected(int32_t target);
    // The release's move itself, the placeholder still in the list.
    void DropSelected(int32_t row);
    // DeleteSelected's work on the selected rows, or on the rows of these
    // frames: the rows go, all or none, the timer held meanwhile, and the
    // count and the animation follow; nothing is redrawn.
    FrameList::TakenRows TakeFrameRows(const std::vector<const TXBitmap*>* frames);
    void AfterRowsChanged();

    void NotifyImage();
    void NotifyImportState();
    // The white, one frame-sized picture of a running animation.
    void ShowAnimationView();
    // Puts the view mode back after export or save drew another one, and
    // redraws when `render`. Never throws: a view that cannot be drawn
    // must not end the program or undo what the command did.
    void RestoreViewMode(uint8_t mode, bool render) noexcept;
    // Whether drawing row `row` writes every pixel of its cell (tiles of
    // tw by th in the current mode).
    bool WritesWholeCell(int row, int64_t tw, int64_t th) const;
    // Before a rebuild into a picture of the same size: the background
    // goes only where no frame will write all of its cell.
    void ClearUnwrittenCells(int64_t tw, int64_t th);
    static constexpr int PrefetchAhead = 12;
    void PrefetchPixels(int row) const;
    void MarkModified();
    void RefreshAfterReorder();
    int RemovePlaceholder();
    void PutBackSelected();

    ChildHost* FHost;
    const TEnvironment* FEnvironment;
    QString FCaption;
    std::unique_ptr<TUndoStack> FUndoStack;
    std::exception_ptr FCommandError;
    QString FGroupText;
    int FGroupDepth = 0;
    bool FGroupOpen = false;  // the group's macro is on the stack
};
