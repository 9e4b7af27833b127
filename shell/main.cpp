// Quarn: start-up. The windows are made once, in a fixed order, and live
// until the program ends; all but the main window start hidden.

#include "frameset/dialogs.h"
#include "frameset/nodlg.h"
#include "frameset/progress.h"
#include "shell/about.h"
#include "shell/application.h"
#include "shell/hintsdlg.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/settings_store.h"
#include "toolbox/cropdlg.h"
#include "toolbox/utoolbox.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    // The main window decides when the program ends (a child answered
    // Cancel keeps it running), not the last window to close.
    app.setQuitOnLastWindowClosed(false);

    QtDialogs dialogs;
    Dialogs::SetCurrent(&dialogs);

    int result = 0;
    {
        TMainForm mainForm(DefaultSettingsFileName());
        dialogs.SetParent(&mainForm);

        auto* aboutBox = new TAboutBox(&mainForm);
        mainForm.SetAboutBox(aboutBox);
        auto* toolBox = new TToolBox(&mainForm);
        mainForm.SetToolBox(toolBox);
        // The toolbox's "Outline..." runs the one crop outline dialog.
        auto* cropForm = new TCropForm(&mainForm);
        toolBox->SetOutlineCropRect(
            [cropForm](TChild& child, TRect& rect) { return OutlineCropRect(*cropForm, child, rect); });
        // The one Number of steps dialog of Back X and Forward X.
        new TNoForm(&mainForm);
        auto* hintDlg = new THintDlg(mainForm.Environment(), &mainForm);
        mainForm.SetHintDlg(hintDlg);
        auto* settingsDlg = new TSettingsDlg(mainForm.Environment(), &mainForm);
        mainForm.SetSettingsDlg(settingsDlg);
        auto* progressDlg = new TProgressDlg(&mainForm);
        mainForm.SetProgressDlg(progressDlg);

        QObject::connect(&mainForm, &TMainForm::ShutdownComplete, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        mainForm.showMaximized();
        result = app.exec();
        dialogs.SetParent(nullptr);
    }
    Dialogs::SetCurrent(nullptr);
    return result;
}
