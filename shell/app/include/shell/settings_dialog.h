#pragma once

#include "frameset/environment.h"

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class TChild;
class MainWindowServices;

// Environment Options: the nine switches, edited on a copy shown in check
// boxes and copied back only when OK is pressed.
class TSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsDlg(TEnvironment& environment, QWidget* parent = nullptr);

    // Every check box from its setting; runs each time the dialog is shown.
    void FormShow();
    // Every check box into its setting.
    void IDOKClick();

    // In the order of the settings file.
    QCheckBox* IDCH_AutomaticSort;
    QCheckBox* IDCH_ConfirmOnDelete;
    QCheckBox* IDCH_AutomaticLoadOnNew;
    QCheckBox* IDCH_AlwaysAnimateFullSequence;
    QCheckBox* IDCH_SaveDesktop;
    QCheckBox* IDCH_ToolboxAlwaysOnTop;
    QCheckBox* IDCH_ShowWholeFilename;
    QCheckBox* IDCH_ShowStatusBar;
    QCheckBox* IDCH_Hints;
    QPushButton* IDOK;
    QPushButton* IDPB_Cancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TEnvironment& FEnvironment;
};

// What applying the settings needs of windows the core does not know.
struct TApplySettingsHooks {
    // Make the toolbox a stay-on-top window and check its "Stay on top" item.
    std::function<void()> ToolboxStayOnTop;
    // Show or hide the status bar of the child's window.
    std::function<void(TChild*, bool)> ShowStatusBar;
};

// After OK: the toolbox on top (only when the switch is on), then every
// child in the given order (first to last): caption from FFilePath or
// FTitle, status bar, sorted or unsorted list, and with sorting on the
// tiled view drawn again.
void ApplyEnvironment(const TEnvironment& environment, const std::vector<TChild*>& children,
                      const TApplySettingsHooks& hooks);

// Tools, "Environment Options...": shows the dialog modally and, when it
// closes with OK, applies the settings to services.Children(). Returns
// whether OK closed it.
bool ExecuteEnvironmentOptions(TSettingsDlg& dialog, MainWindowServices& services,
                               const TApplySettingsHooks& hooks);
