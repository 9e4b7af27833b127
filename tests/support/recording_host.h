/*
 * Logs each host call as one string, arguments included, so a test can compare a whole sequence
 * against a QStringList.
 */
#pragma once

#include "frameset/child_host.h"

#include <QString>
#include <QStringList>

// Records the calls a frame set makes outside itself, in order.
class RecordingHost : public ChildHost {
public:
    QStringList Calls;
    // Back at zero once every start has had its finish; negative after a finish without a start.
    int ProgressOpen = 0;

    void UpdateMenuItems(TChild*) override { Calls << "UpdateMenuItems"; }
    void TransferData(bool apply) override { Calls << (apply ? "Apply" : "Fill"); }
    void ProgressStart(const QString& label, int maximum) override
    {
        ++ProgressOpen;
        Calls << QString("ProgressStart %1 %2").arg(label).arg(maximum);
    }
    void ProgressStep() override { Calls << "ProgressStep"; }
    void ProgressFinish() override
    {
        --ProgressOpen;
        Calls << "ProgressFinish";
    }
};
