#pragma once

#include "frameset/child_host.h"

class QString;
class TChildWindow;

// What a frame-set window asks of the main window. The program-wide hooks
// of the frame set (UpdateMenuItems, TransferData, the progress dialog)
// are the ChildHost ones, which the window hands on; these are the
// window's own. The main window implements it; tests may pass their own.
class ChildWindowOwner : public ChildHost {
public:
    // Yes in the close question: point the active child at this window and
    // run the Save command. The window closes only when that left it
    // unmodified; an exception keeps it open too.
    virtual void SaveChild(TChildWindow*) {}

    // The window got the focus (moves to the front of the child order) or
    // is being destroyed (must be forgotten at once).
    virtual void ChildActivated(TChildWindow*) {}
    virtual void ChildDestroyed(TChildWindow*) {}

    // A tiled bitmap is being imported from this folder (with its trailing
    // separator): the Import folder setting becomes it.
    virtual void SetImportDir(const QString& /*folder*/) {}
};
