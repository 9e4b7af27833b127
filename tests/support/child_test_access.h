/*
 * Binds references to the fields of a live TChild, so a test reads and writes the frame set's own
 * state and not a copy. Internals makes such a view on the spot, as in Internals(c).FHasFileName =
 * true. No method of the set runs on such a write, so the caller must keep related fields in step.
 */
#pragma once

#include "frameset/frame_set.h"

// Direct access to a frame set's state, for tests and benchmarks that
// build a state no command makes (a set of a given size without files, a
// layout value the toolbox would refuse) or break one on purpose.
struct TChildTestAccess {
    // The references dangle once c is destroyed, so a view that is kept must not outlive its
    // child.
    explicit TChildTestAccess(TChild& c)
        : FList(c.FList), FImage(c.FImage), FAnimationTimer(c.FAnimationTimer), FButtons(c.FButtons),
          FFilePath(c.FFilePath), FTitle(c.FTitle), FHasFileName(c.FHasFileName), FSelected(c.FSelected),
          FDragging(c.FDragging), FPlaceholder(c.FPlaceholder), FDropIndex(c.FDropIndex), FAnimIndex(c.FAnimIndex),
          FAnimating(c.FAnimating), FFrameCount(c.FFrameCount), FModified(c.FModified), FFrameWidth(c.FFrameWidth),
          FFrameHeight(c.FFrameHeight), FViewMode(c.FViewMode), FNoInRow(c.FNoInRow), FUseBorder(c.FUseBorder),
          FBorder(c.FBorder), FCropX(c.FCropX), FCropY(c.FCropY), FCropWidth(c.FCropWidth),
          FCropHeight(c.FCropHeight), FInterval(c.FInterval), FLoop(c.FLoop), FCropRect(c.FCropRect),
          FImportX(c.FImportX), FImportY(c.FImportY), FImportHeight(c.FImportHeight), FImportWidth(c.FImportWidth),
          FImportNoInRow(c.FImportNoInRow), FImportNoOfRows(c.FImportNoOfRows), FOutlinesShown(c.FOutlinesShown),
          FImportPending(c.FImportPending), FRowCount(c.FRowCount), FNames(c.FNames)
    {
    }

    FrameList& FList;
    Bitmap& FImage;
    TTimer& FAnimationTimer;
    TListButtons& FButtons;
    QString& FFilePath;
    QString& FTitle;
    bool& FHasFileName;
    // Assigning a new pointer here deletes the object the set held before.
    std::unique_ptr<TSelected>& FSelected;
    bool& FDragging;
    int32_t& FPlaceholder;
    int32_t& FDropIndex;
    int32_t& FAnimIndex;
    bool& FAnimating;
    // Adding to FList through this view does not raise the count; AddMarkedFrames increments it
    // after each Add.
    int32_t& FFrameCount;
    bool& FModified;
    int32_t& FFrameWidth;
    int32_t& FFrameHeight;
    uint8_t& FViewMode;
    int32_t& FNoInRow;
    bool& FUseBorder;
    int32_t& FBorder;
    int32_t& FCropX;
    int32_t& FCropY;
    int32_t& FCropWidth;
    int32_t& FCropHeight;
    int32_t& FInterval;
    bool& FLoop;
    TRect& FCropRect;
    int32_t& FImportX;
    int32_t& FImportY;
    int32_t& FImportHeight;
    int32_t& FImportWidth;
    int32_t& FImportNoInRow;
    int32_t& FImportNoOfRows;
    bool& FOutlinesShown;
    bool& FImportPending;
    int32_t& FRowCount;
    QStringList& FNames;
};

// The view is a temporary, but what is written through it stays in child.
inline TChildTestAccess Internals(TChild& child) { return TChildTestAccess(child); }
