/*
 * Shows the environment settings as check boxes, stores them on OK and applies them to the open
 * children. One table ties each box to its setting, and building, loading and saving all loop over
 * it. Showing the dialog fills the boxes from the environment; Cancel leaves the environment
 * untouched. ExecuteEnvironmentOptions applies the environment held by the services, so the dialog
 * must have been built on that same one.
 */
#include "shell/settings_dialog.h"
#include "frameset/ui/error_edge.h"

#include "frameset/frame_set.h"
#include "shell/main_window_services.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

namespace {

// Holds pointers to members, not to objects, so that one constant table works with whichever
// dialog and environment they are applied to.
struct Box {
    QCheckBox* TSettingsDlg::*Control;
    bool TEnvironment::*Setting;
    const char* Caption;
};

// Top to bottom, 24 pixels apart.
const Box Boxes[] = {
    {&TSettingsDlg::IDCH_AutomaticSort, &TEnvironment::AutomaticSort, "Automatic &sorting of bitmaps"},
    {&TSettingsDlg::IDCH_ConfirmOnDelete, &TEnvironment::ConfirmOnDelete, "&Confirm on delete"},
    {&TSettingsDlg::IDCH_AutomaticLoadOnNew, &TEnvironment::AutomaticLoadOnNew, "Automatic load on '&New'"},
    {&TSettingsDlg::IDCH_AlwaysAnimateFullSequence, &TEnvironment::AnimateFullSequence,
     "Always &animate full sequence"},
    {&TSettingsDlg::IDCH_SaveDesktop, &TEnvironment::SaveDesktop, "Save &desktop on exit"},
    {&TSettingsDlg::IDCH_ToolboxAlwaysOnTop, &TEnvironment::ToolboxAlwaysOnTop, "&Toolbox always on top"},
    {&TSettingsDlg::IDCH_ShowWholeFilename, &TEnvironment::DisplayFullPath, "Display full &path in title bar"},
    {&TSettingsDlg::IDCH_ShowStatusBar, &TEnvironment::ShowStatusBar, "Show status &bar in child windows"},
    {&TSettingsDlg::IDCH_Hints, &TEnvironment::ShowHints, "Show hints at start up"},
};

}  // namespace

TSettingsDlg::TSettingsDlg(TEnvironment& environment, QWidget* parent)
    : QDialog(parent), FEnvironment(environment)
{
    setObjectName(QStringLiteral("SettingsDlg"));
    setWindowTitle(QStringLiteral("Environment Options"));
    setModal(true);

    // The design's boxes are 190 pixels wide in a 230-pixel dialog; with the
    // fonts at hand a caption may need more, and then box and dialog widen.
    constexpr int kBoxX = 24, kBoxWidth = 190, kBoxHeight = 17, kRightMargin = 16;
    int width = kBoxWidth;
    // A first pass only creates the boxes and finds the widest, since all of them get that one
    // width in the second.
    for (const Box& b : Boxes) {
        QCheckBox* box = new QCheckBox(QString::fromUtf8(b.Caption), this);
        width = std::max(width, box->sizeHint().width());
        this->*b.Control = box;
    }
    // Nine rows put the last box at 16 + 8 * 24 = 208, clear of the buttons at 248. A tenth, at
    // 232 and 17 high, would run into them.
    int y = 16;
    for (const Box& b : Boxes) {
        QCheckBox* box = this->*b.Control;
        box->setGeometry(kBoxX, y, width, std::max(kBoxHeight, box->sizeHint().height()));
        y += 24;
    }
    // With no wide caption this is 24 + 190 + 16 = 230; a caption that needs 210 makes it 250.
    setFixedSize(std::max(230, kBoxX + width + kRightMargin), 298);
    IDOK = new QPushButton(QStringLiteral("&OK"), this);
    IDOK->setGeometry(32, 248, 75, 25);
    IDOK->setDefault(true);
    IDPB_Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    IDPB_Cancel->setGeometry(122, 248, 75, 25);

    // The settings are stored before accept(), because exec() returns after it and the caller
    // applies them at once.
    connect(IDOK, &QPushButton::clicked, this, Guard([this] {
        IDOKClick();
        accept();
    }));
    connect(IDPB_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSettingsDlg::FormShow()
{
    for (const Box& b : Boxes)
        (this->*b.Control)->setChecked(FEnvironment.*b.Setting);
}

void TSettingsDlg::IDOKClick()
{
    for (const Box& b : Boxes)
        FEnvironment.*b.Setting = (this->*b.Control)->isChecked();
}

void TSettingsDlg::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, as when a window is restored. Reloading
    // then would throw away ticks not yet confirmed, while a fresh show must drop those of a
    // cancelled round.
    if (!event->spontaneous()) {
        if (QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
        FormShow();
    }
    QDialog::showEvent(event);
}

// Passes on just the settings that open windows have to react to at once. A hook left empty is
// skipped.
void ApplyEnvironment(const TEnvironment& environment, const std::vector<TChild*>& children,
                      const TApplySettingsHooks& hooks)
{
    // Turning the switch off leaves a toolbox on top as it is; its own
    // "Stay on top" item takes it down.
    if (environment.ToolboxAlwaysOnTop && hooks.ToolboxStayOnTop)
        hooks.ToolboxStayOnTop();

    for (TChild* child : children) {
        child->SetCaption(environment.DisplayFullPath ? child->FilePath() : child->Title());
        if (hooks.ShowStatusBar)
            hooks.ShowStatusBar(child, environment.ShowStatusBar);
        child->SetAutoSort(environment.AutomaticSort);
        if (environment.AutomaticSort) {
            // Sorting clears the selection, so the Delete buttons follow.
            child->UpdateButtons();
            child->RenderView();
        }
    }
}

bool ExecuteEnvironmentOptions(TSettingsDlg& dialog, MainWindowServices& services,
                               const TApplySettingsHooks& hooks)
{
    // Closing by Cancel or Esc ends here with nothing applied.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ApplyEnvironment(services.Environment(), services.Children(), hooks);
    return true;
}
