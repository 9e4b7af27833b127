#pragma once

#include "frameset/bitmap.h"
#include "frameset/child_host.h"
#include "frameset/environment.h"
#include "frameset/frame_list.h"
#include "frameset/rect.h"
#include "frameset/timer.h"

#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <cstdint>
#include <memory>

// Rows taken out of the list during a drag, in list order (not owned).
class TSelected {
public:
    void Clear();

    std::vector<QString> Names;
    std::vector<std::unique_ptr<TXBitmap>> Frames;
    uint16_t Count = 0;
};

// Enabled states of the frame list's tool buttons, read by the window.
struct TListButtons {
    bool Sort = true, Reverse = true, BackOne = true, BackX = true, ForwardX = true, ForwardOne = true;
    bool Delete = false, ClearSelection = false;
};

// The document of one frame-set window: frames, settings, view image and
// operations. The window (TChildWindow) is a view over it; everything that
// reaches outside goes through ChildHost.
class TChild {
public:
    TChild(ChildHost* host, const TEnvironment* environment, const QString& caption);
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // --- frame set
    void AddBitmapFiles(const QStringList& fileNames);
    // Removes the selected frames and hands them to the caller, in list
    // order with their old rows. Leaves FModified as it is.
    std::vector<FrameList::TakenRow> DeleteSelected();
    void UpdateButtons();
    void SetFileName(const QString& path);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    // --- the frame list's commands. Each ends with the redraw and the
    // button refresh; one that changes the set marks it modified.
    void SortOnName();
    void ReverseList();
    // Back one (first frame to the end) or Forward one (last to the front).
    void RotateOne(bool back);
    // Back or Forward by a typed count, modulo the frame count; zero and
    // negative counts move nothing.
    void RotateBySteps(bool back, int32_t steps);
    void ClearSelection();
    // The Delete command: DeleteSelected, marking the set modified when a
    // frame went.
    std::vector<FrameList::TakenRow> DeleteSelection();
    // The frames in row order; a drag's placeholder row is none of them.
    std::vector<const TXBitmap*> FrameOrder() const;

    // --- moving the selected frames with the right button. Rows are list
    // rows under the pointer, -1 for none; the window checks the buttons.
    void DeselectAll();
    // Takes the selected rows into FSelected; FDropIndex becomes target less
    // one for every taken row above it.
    void TakeSelected(int32_t target);
    // Press on a row: starts a drag (false while animating or on no row). A
    // row outside the selection becomes the selection alone.
    bool DragPress(int32_t row);
    // Keeps the placeholder row directly above the hovered unselected row.
    void DragMove(int32_t row);
    // Release over a row: the selected frames go in before it (at the end
    // for -1), keep their order and stay selected. The drag ends and the
    // view is redrawn also when this fails part way.
    void DragDrop(int32_t row);
    // Ends a drag that lost the mouse: the placeholder goes, nothing moves.
    void DragCancel();

    // --- view
    TRect GetCropRect();
    void RenderView();
    // The tiled view of the current mode, also while the animation runs:
    // what export and save write. RenderView afterwards restores the screen.
    void RenderTiledView();
    // Frames per row as the layout uses it: never below 1.
    int TilesPerRow() const { return FNoInRow < 1 ? 1 : FNoInRow; }
    void ClearImage();
    void SetViewMode(uint8_t mode);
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
    void SliceImage(int x0, int y0);

    // --- animation
    void SetInterval(int value);
    void SetAnimating(bool on);
    void AnimationTimerTimer();

    ChildHost* Host() const { return FHost; }
    // Every change of the set is a step on this stack; its clean state is
    // the state last saved or loaded. Not stored in the project file.
    QUndoStack* UndoStack() { return &FUndoStack; }
    const TEnvironment& Environment() const { return *FEnvironment; }

    // Controls the core owns: the frame list, the view image, the
    // animation timer.
    FrameList IDLB_Bitmaps;
    Bitmap Image;
    TTimer AnimationTimer;
    TListButtons Buttons;

    // --- state, defaults of a new window
    QString FFilePath;
    QString FTitle;
    bool FHasFileName = false;
    std::unique_ptr<TSelected> FSelected;
    bool FDragging = false;
    int32_t FPlaceholder = -1;
    int32_t FDropIndex = 0;
    int32_t FPanAnchorX = 0, FPanAnchorY = 0;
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
    int32_t FRowCount = 0;
    QStringList FNames;

private:
    void NotifyImage();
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
    void FinishAdding(bool wasEmpty, int added);
    int RemovePlaceholder();
    void PutBackSelected();

    ChildHost* FHost;
    const TEnvironment* FEnvironment;
    QUndoStack FUndoStack;
    QString FCaption;
};
