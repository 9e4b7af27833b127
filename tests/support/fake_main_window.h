#pragma once

#include "frameset/frame_set.h"
#include "frameset/child_host.h"
#include "shell/main_window_services.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

// A main window without windows: real TChild cores in a child order, an
// active child as the window system would keep it, and a log of what the
// commands asked for.
class FakeMainWindow : public MainWindowServices {
public:
    TChild* CreateChild(const QString& caption) override
    {
        FOwned.push_back(std::make_unique<TChild>(&Host, &Env, caption));
        TChild* child = FOwned.back().get();
        FOrder.push_back(child);  // new windows stay last until focused
        FFocused = child;
        FActive = child;
        return child;
    }
    void CloseChild(TChild* child) override
    {
        FOrder.erase(std::remove(FOrder.begin(), FOrder.end(), child), FOrder.end());
        if (FFocused == child)
            FFocused = FOrder.empty() ? nullptr : FOrder.front();
        if (FActive == child)
            FActive = FFocused;
        Closed.push_back(child);
    }
    std::vector<TChild*> Children() const override { return FOrder; }
    TChild* ActiveChild() const override { return FActive; }
    void SetActiveChild(TChild* child) override
    {
        FActive = child;
        ActiveChildLog.push_back(child);
    }
    void UpdateMenuItems() override
    {
        ++UpdateMenuItemsCalls;
        FActive = FFocused;
    }
    void ShowImportDialog(TChild* child) override { ImportRequests.push_back(child); }
    TEnvironment& Environment() override { return Env; }
    QString ProgramFolder() const override { return QStringLiteral("/opt/quarn/"); }

    // The user clicks into a window: it moves to the front of the order.
    void Focus(TChild* child)
    {
        FOrder.erase(std::remove(FOrder.begin(), FOrder.end(), child), FOrder.end());
        FOrder.insert(FOrder.begin(), child);
        FFocused = child;
        FActive = child;
    }

    TEnvironment Env;
    ChildHost Host;
    int UpdateMenuItemsCalls = 0;
    std::vector<TChild*> ActiveChildLog;
    std::vector<TChild*> ImportRequests;
    std::vector<TChild*> Closed;

private:
    std::vector<std::unique_ptr<TChild>> FOwned;
    std::vector<TChild*> FOrder;
    TChild* FFocused = nullptr;
    TChild* FActive = nullptr;
};
