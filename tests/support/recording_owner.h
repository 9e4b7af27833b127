#pragma once

#include "frameset/exception.h"
#include "frameset/frame_set.h"
#include "frameset/ui/child_window.h"
#include "frameset/ui/child_window_owner.h"

#include <QString>
#include <QStringList>
#include <vector>

// A main window for one frame-set window: records what the window asks of
// it, and answers the save of the close question as scripted.
class RecordingOwner : public ChildWindowOwner {
public:
    void UpdateMenuItems(TChild*) override
    {
        ++MenuUpdates;
        Calls << "UpdateMenuItems";
    }
    void TransferData(bool apply) override
    {
        Transfers.push_back(apply);
        Calls << (apply ? "Apply" : "Fill");
    }
    void ProgressStart(const QString& label, int maximum) override
    {
        ProgressLabel = label;
        ProgressMaximum = maximum;
        ProgressOpen = true;
    }
    void ProgressStep() override { ++ProgressSteps; }
    void ProgressFinish() override { ProgressOpen = false; }
    void SaveChild(TChildWindow* window) override
    {
        Saved.push_back(window);
        if (SaveFails)
            throw Exception("Cannot create file x.qrn");
        if (!SaveCancelled)
            window->Child().MarkSaved();
    }
    void ChildDestroyed(TChildWindow* window) override { Destroyed.push_back(window); }
    void ChildActivated(TChildWindow* window) override { Activated.push_back(window); }
    void SetImportDir(const QString& folder) override { ImportDir = folder; }

    // The menu updates and transfers in order: "UpdateMenuItems", "Apply", "Fill".
    QStringList Calls;
    int MenuUpdates = 0;
    std::vector<bool> Transfers;
    QString ProgressLabel;
    int ProgressMaximum = -1;
    int ProgressSteps = 0;
    bool ProgressOpen = false;
    bool SaveFails = false;
    bool SaveCancelled = false;  // as a Save As cancelled or refused
    std::vector<TChildWindow*> Saved;
    std::vector<TChildWindow*> Destroyed;
    std::vector<TChildWindow*> Activated;
    QString ImportDir;
};
