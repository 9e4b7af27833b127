// Start-up. The windows are made once and live until the program ends;
// all but the main window start hidden and are made when first needed.
#include "shell/startup.h"

#include "frameset/ui/dialogs.h"
#include "frameset/ui/steps_dialog.h"
#include "frameset/ui/progress_dialog.h"
#include "shell/about_box.h"
#include "shell/application.h"
#include "shell/hints_dialog.h"
#include "shell/main_window.h"
#include "shell/settings_dialog.h"
#include "settings/settings_store.h"
#include "toolbox/crop_dialog.h"
#include "toolbox/toolbox.h"

#include <QPointer>

#include <exception>
#include <memory>

namespace {

// Makes the windows and runs the program.
int Run(TApplication& app, QtDialogs& dialogs, const QStringList& startFiles,
        const std::function<void(QWidget& mainWindow)>& shown)
{
    // The main window decides when the program ends (a child answered
    // Cancel keeps it running), not the last window to close.
    app.setQuitOnLastWindowClosed(false);

    int result = 0;
    {
        TMainForm mainForm(DefaultSettingsFileName());
        dialogs.SetParent(&mainForm);

        // The hidden windows are made when first needed: start-up builds
        // only what the main window shows.
        mainForm.SetAboutBox([&mainForm] { return new TAboutBox(&mainForm); });
        mainForm.SetToolBox([&mainForm] {
            auto* toolBox = new TToolBox(&mainForm);
            // The toolbox's "Outline..." runs the one crop outline dialog.
            auto cropForm = std::make_shared<QPointer<TCropForm>>();
            toolBox->SetOutlineCropRect([&mainForm, cropForm](TChild& child, TRect& rect) {
                if (!*cropForm)
                    *cropForm = new TCropForm(&mainForm);
                return OutlineCropRect(**cropForm, child, rect);
            });
            return toolBox;
        });
        // The one Number of steps dialog of Back X and Forward X.
        TNoForm::SetInstanceParent(&mainForm);
        mainForm.SetHintDlg([&mainForm] { return new THintDlg(mainForm.Environment(), &mainForm); });
        mainForm.SetSettingsDlg([&mainForm] { return new TSettingsDlg(mainForm.Environment(), &mainForm); });
        mainForm.SetProgressDlg([&mainForm] { return new TProgressDlg(&mainForm); });

        QObject::connect(&mainForm, &TMainForm::ShutdownComplete, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        mainForm.SetStartFiles(startFiles);
        if (shown)
            shown(mainForm);
        mainForm.showMaximized();
        result = app.exec();
        dialogs.SetParent(nullptr);
    }
    return result;
}

}  // namespace

int RunQuarn(TApplication& app, const QStringList& startFiles, const std::function<void(QWidget& mainWindow)>& shown)
{
    QtDialogs dialogs;
    Dialogs::SetCurrent(&dialogs);
    int result = 1;
    // Events are handled guarded; this catches what fails while the windows
    // are made, so the program never ends without the error box.
    try {
        result = Run(app, dialogs, startFiles, shown);
    } catch (const std::exception& e) {
        dialogs.SetParent(nullptr);
        ShowDefaultErrorBox(ExceptionMessage(e));
    }
    Dialogs::SetCurrent(nullptr);
    return result;
}
